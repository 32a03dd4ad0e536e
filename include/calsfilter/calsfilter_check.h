/* calsfilter checks: validate CALS raster and Group 4 tile files from any producer, mend
 * their text headers, and salvage what a damaged file still holds.
 *
 * A check reads a file as the filter does and says, for every departure it finds, how grave
 * it is, at which byte it stands and what it is. A repair reads the text header leniently
 * (keywords in any case, any padding, any order, "rdensity" for "rdensty", missing records
 * given their conventional values) and writes a standard header in front of the coded data,
 * which it copies byte for byte. Salvage keeps the rows, or tiles, that still decode.
 *
 * Every function returns CALS_OK (1) or a negative cals_result of calsfilter.h. */
#ifndef CALSFILTER_CALSFILTER_CHECK_H
#define CALSFILTER_CALSFILTER_CHECK_H

#include <stddef.h>
#include <stdint.h>

#include "calsfilter/calsfilter.h"

#ifdef __cplusplus
extern "C" {
#endif

enum cals_severity {
    CALS_SEVERITY_NOTE = 0,    /* worth knowing; nothing is wrong */
    CALS_SEVERITY_WARNING = 1, /* the filter loads the file, but it departs from the CALS
                                  raster conventions */
    CALS_SEVERITY_ERROR = 2    /* the filter cannot load the file, or would load it wrongly */
};

typedef struct cals_finding {
    int32_t severity;    /* a cals_severity */
    uint64_t offset;     /* the byte of the file it concerns */
    const char* message; /* a sentence, owned by the report */
} cals_finding;

/* What a check, repair or salvage found. Release it with cals_report_free. */
typedef struct cals_report {
    int32_t format;        /* 50, 129 or 130; 0 when the file is none of them */
    int32_t width, height; /* as far as they could be read */
    int32_t worst;         /* the highest severity of the findings; CALS_SEVERITY_NOTE when
                              there are none */
    cals_finding* findings;
    size_t finding_count;
} cals_report;

typedef struct cals_check_options {
    uint64_t max_pixels; /* larger images are not decoded; 0: 2200000000 */
} cals_check_options;

/* A null pointer, or a zeroed struct, repairs the header alone and refuses damaged data. */
typedef struct cals_repair_options {
    int32_t keep_data;            /* copy coded data that does not decode, and say so */
    int32_t salvage;              /* keep what decodes, the rest white */
    int32_t dpi;                  /* the resolution to record; 0 keeps the header's */
    int32_t set_view_perspective; /* nonzero: record view_perspective instead of the
                                     header's orientation */
    int32_t view_perspective;     /* 0 to 8, not 6 */
    uint64_t max_pixels;          /* 0: 2200000000 */
} cals_repair_options;

/* Checks a file. The result is CALS_OK whenever the data could be examined, whatever was
 * found: the report says what. */
CALS_API int cals_check_memory(const void* data, size_t size, const cals_check_options* options,
                               cals_report* report);
CALS_API int cals_check_file(const char* path, const cals_check_options* options,
                             cals_report* report);

/* Repairs a CALS file with a text header, or the header of a Group 4 tile file: it is written
 * as a writer of its image stores it, mending only what the file proves (a width rounded down
 * to whole bytes that the tables are laid out past, fields that carry nothing for loading, the
 * start of the tiles where the lengths of the tile table run to the end of the file), and the
 * tile table and the tiles are copied byte for byte; a tile file records the orientation 0 or
 * none (4) only. On success `*data` holds `*size` bytes, to be
 * released with cals_free. A refusal (the coded data does not decode, the header gives no size)
 * returns a negative result and writes nothing; `report` (may be null) says what the repair did
 * and why it refused. */
CALS_API int cals_repair_memory(const void* data, size_t size, const cals_repair_options* options,
                                void** repaired, size_t* repaired_size, cals_report* report);
/* Writes the repaired file to `output`, which appears whole or not at all; never `input`
 * itself. */
CALS_API int cals_repair_file(const char* input, const char* output,
                              const cals_repair_options* options, cals_report* report);

/* Salvages a damaged file: the rows of a Type 1 page before its stream breaks, every tile of a
 * tiled file that decodes, the rest white. `pixels` (rows of `stride` bytes, a multiple of 4)
 * is released with cals_salvaged_image_free. The report says where the data broke and how much was
 * kept. */
typedef struct cals_salvaged_image {
    int32_t width, height, stride;
    uint8_t* pixels;
    int32_t x_dpi, y_dpi, view_perspective;
    /* The CALS text records as a load reads them from the header, whatever follows it; none
     * for a tile file or an ODA document alone. */
    cals_record* records;
    size_t record_count;
    int32_t rows_kept;  /* Type 1: the rows before the stream breaks (all of them when whole) */
    uint8_t* tile_kept; /* tiled files: 1 for each tile that decoded, 0 for one that is white */
    size_t tile_count;
} cals_salvaged_image;
CALS_API int cals_salvage_memory(const void* data, size_t size, const cals_check_options* options,
                                 cals_salvaged_image* image, cals_report* report);
CALS_API int cals_salvage_file(const char* path, const cals_check_options* options,
                               cals_salvaged_image* image, cals_report* report);

CALS_API void cals_report_free(cals_report* report);
CALS_API void cals_salvaged_image_free(cals_salvaged_image* image);

#ifdef __cplusplus
}
#endif

#endif /* CALSFILTER_CALSFILTER_CHECK_H */
