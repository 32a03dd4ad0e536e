/* calsfilter: identify, load and save bi-level images in CALS raster files (Type 1 and Type 2)
 * and Group 4 tile files, and code CCITT Group 4 (T.6) data.
 *
 * Every function returns CALS_OK (1) or one negative cals_result. Every pointer argument is
 * checked: a null or out-of-range argument gives a negative result, never a crash. The library
 * keeps no global state; any call may run on any thread, on different images at once.
 *
 * Pixels are 1 bit per pixel, 1 = black, most significant bit first, top row first; rows are
 * `stride` bytes apart (a load pads them to a multiple of 4 bytes). */
#ifndef CALSFILTER_CALSFILTER_H
#define CALSFILTER_CALSFILTER_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define CALS_API
#elif defined(__GNUC__)
#define CALS_API __attribute__((visibility("default")))
#else
#define CALS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define CALS_VERSION_MAJOR 1
#define CALS_VERSION_MINOR 1
#define CALS_VERSION_PATCH 0

/* File formats, with the host's format codes. */
enum cals_format {
    CALS_FORMAT_TYPE1 = 50,   /* CALS Type 1: text header and one Group 4 stream */
    CALS_FORMAT_G4TILE = 129, /* Group 4 tile file */
    CALS_FORMAT_TYPE2 = 130   /* CALS Type 2: text header and ODA document, or the document alone */
};

/* Every result the library gives. The values are those the filter gives its host. */
enum cals_result {
    CALS_OK = 1,
    CALS_E_NO_MEMORY = -1,           /* no memory for working tables */
    CALS_E_WRITE_FAILED = -5,        /* the file could not be written completely */
    CALS_E_READ_FAILED = -7,         /* the file ends early or names data outside the image */
    CALS_E_NO_FILE_NAME = -8,        /* no file name was given */
    CALS_E_BAD_FORMAT = -9,          /* not a file of the three formats, or damaged */
    CALS_E_OPEN_FAILED = -10,        /* the file cannot be opened */
    CALS_E_NOT_SUPPORTED = -13,      /* the image cannot be held in the format */
    CALS_E_CREATE_FAILED = -14,      /* the file cannot be created */
    CALS_E_UNKNOWN_FORMAT = -16,     /* the format code is not 50, 129 or 130 */
    CALS_E_BAD_BITS_PER_PIXEL = -27, /* only 1 bit per pixel */
    CALS_E_INVALID_CODE = -101,      /* Group 4 data holds a bit pattern that is no code */
    CALS_E_RUN_PAST_LINE_END = -102, /* a run reaches beyond the end of a line */
    CALS_E_DATA_ENDED_EARLY = -103,  /* Group 4 data ends before the last row */
    CALS_E_UNCOMPRESSED_MODE = -104, /* the T.6 uncompressed mode, which is not supported */
    CALS_E_BAD_ARGUMENTS = -105,     /* a size of 0 or less, or a tile layout that does not fit */
    CALS_E_CODEC_NO_MEMORY = -110,   /* no memory for the bitmap, the coded data or coding rows */
    CALS_E_SHORT_READ = -111,        /* the coded data cannot be reached or is cut short */
    CALS_E_SHORT_WRITE = -112,       /* fewer bytes were written than asked */
    CALS_E_IMAGE_TOO_LARGE = -113,   /* more pixels than the pixel limit */
    CALS_E_INVALID_ARGUMENT = -120   /* a null or out-of-range argument to this API */
};

/* What identification tells of a file, before anything is decoded. */
typedef struct cals_info {
    int32_t format; /* a cals_format */
    int32_t width, height;
    int32_t x_dpi, y_dpi;
    int32_t view_perspective; /* the host's orientation code, 0 to 8 */
} cals_info;

/* One CALS text header record: keyword and value as the file held them (without ": "). */
typedef struct cals_record {
    char* keyword;
    char* value;
} cals_record;

/* A bi-level image. After a load the library owns `pixels` and `records`: release them with
 * cals_image_free. For a save the caller owns everything and the library only reads. */
typedef struct cals_image {
    int32_t width, height, stride;
    uint8_t* pixels; /* 1 = black, most significant bit first, top row first */
    int32_t x_dpi, y_dpi, view_perspective;
    /* The CALS text records in file order (a load of a CALS file fills them; other formats
     * give none). A save to a CALS format writes srcdocid, dstdocid, txtfilid, figid, srcgph,
     * doccls and notes from here (missing ones as "NONE"); rtype, rorient,
     * rpelcnt and rdensty always come from the image itself. Keywords are matched without
     * regard to case and written as the header spells them (cals_record_keyword); a record a
     * CALS header cannot hold refuses the save as cals_check_record says. */
    cals_record* records;
    size_t record_count;
} cals_image;

/* Options: a null pointer, or a zeroed struct, gives the defaults. */
typedef struct cals_load_options {
    uint64_t max_pixels; /* 0: CALS_DEFAULT_MAX_PIXELS (2200000000) */
    int32_t threads;     /* threads that decode tiles; 0: one per 32 tiles, at most one per core */
} cals_load_options;

typedef struct cals_save_options {
    int32_t threads; /* threads that code tiles; 0: as for loading */
} cals_save_options;

/* Why the last call failed. Every call of this API (and of calsfilter_export.h and
 * calsfilter_check.h) that returns a negative result records, for the calling thread, that result
 * and the sentence that says why, as precisely as the library knows it (for example "a width of
 * 100000 is more than a CALS header holds (99999)"); where it knows no more, the sentence is
 * cals_strerror's. A call that succeeds leaves the record as it was, so read it right after the
 * failure. The sentence stays valid until the thread's next failing call. Before any failure:
 * CALS_OK and "". Callers branch on the code, never on the words. */
CALS_API int cals_last_error(void);
CALS_API const char* cals_last_error_message(void);
/* The sentence for a front end to show for `result`, just returned by a call on this thread:
 * cals_last_error_message() where the thread's last failure is `result`, else
 * cals_strerror(result). */
CALS_API const char* cals_reason(int result);

/* What was unusual in the file that the thread's last identify, load or locate call (or
 * cals_export_add_file or _memory) read leniently, or NULL where that call read its file as it
 * stands, or failed. Those calls read the text headers of other CALS writers that calstool
 * repair mends without a guess (unknown keywords such as "docls", upper-case keywords, records
 * written as lines, ImageMagick's rorient directions) exactly as the repaired file reads, and
 * say so here ("... the unknown keyword \"docls\" in record 6"); a header that a repair could
 * only mend when told its density or orientation is refused. The sentence stays valid until the
 * thread's next such call. The DLL's fltInfo and fltLoad read those headers strictly and refuse
 * them; calstool check reports them as the DLL reads them. */
CALS_API const char* cals_last_warning_message(void);

/* Facts of the formats. */
#define CALS_HEADER_MAX_SIDE 99999  /* the largest width or height a CALS header holds */
#define CALS_G4TILE_MAX_WIDTH 65528 /* ... that a Group 4 tile file holds (8191 bytes) */
#define CALS_G4TILE_MAX_HEIGHT 65535
#define CALS_MAX_DPI 65535                  /* the largest resolution the library takes */
#define CALS_DEFAULT_MAX_PIXELS 2200000000u /* the pixel limit where options say 0 */
#define CALS_DEFAULT_THRESHOLD 128 /* gray levels below it are black (see cals_threshold) */

/* The resolution a CALS file records for `dpi`: 200 up to 220 (0 and below included), 240 up
 * to 270, 300 up to 350, 400 up to 500, 600 up to 900, 1200 above. A Group 4 tile file records
 * the resolution as it is. */
CALS_API int32_t cals_density_of(int32_t dpi);

/* What a viewPerspective (0 to 8) says, in the terms of each format. The stored rows run along
 * the pel path (`rotation`, degrees counter-clockwise from the page's horizontal axis); rows
 * follow each other along the line progression (`direction`, degrees counter-clockwise from
 * the pel path). viewPerspective 6 has no CALS orientation: its rotation and direction are -1
 * and it is shown as stored. */
typedef struct cals_orientation {
    int32_t view_perspective;
    int32_t rotation;         /* rorient's first value: 0, 90, 180, 270; -1 for 6 */
    int32_t direction;        /* rorient's second value: 90 or 270; -1 for 6 */
    int32_t tiff_orientation; /* the TIFF Orientation tag (1 to 8) of the stored rows */
    int32_t pdf_turn;         /* degrees clockwise (a PDF /Rotate) that show the stored rows
                                 upright, or -1 where a mirror is needed too */
    int32_t swaps_sides;      /* 1: the upright page is `height` wide and `width` high */
    /* Where the stored pixels stand on the upright page, in unit steps (x right, y down): from
     * one pixel of a stored row to the next, and from one stored row to the next. */
    int32_t pixel_step_x, pixel_step_y;
    int32_t row_step_x, row_step_y;
} cals_orientation;

/* The value of the rorient record of `view_perspective` as a header writes it ("090,270"), or
 * null for 6 (no CALS orientation) and for values outside 0 to 8. */
CALS_API const char* cals_rorient_text(int32_t view_perspective);
/* CALS_OK and the facts of `view_perspective`, or CALS_E_INVALID_ARGUMENT outside 0 to 8. */
CALS_API int cals_orientation_of(int32_t view_perspective, cals_orientation* orientation);
/* The viewPerspective of a TIFF Orientation tag (1 to 8); CALS_E_INVALID_ARGUMENT otherwise. */
CALS_API int cals_view_perspective_of_tiff(int32_t tiff_orientation, int32_t* view_perspective);

/* Turns `height` rows of `width` pixels, stored as `view_perspective` says, into the upright
 * page: `upright` receives its rows, `upright_stride` bytes apart, every byte of them written;
 * the page is `height` x `width` where cals_orientation says swaps_sides, else `width` x
 * `height`. 0 and 6 copy the rows as they are. The two buffers must not overlap. */
CALS_API int cals_turn_upright(const uint8_t* pixels, size_t stride, int32_t width, int32_t height,
                               int32_t view_perspective, uint8_t* upright, size_t upright_stride);

/* Gray levels to ink: `height` rows of `width` bytes, `gray_stride` apart, 0 black and 255
 * white, become packed rows (1 = black) `stride` bytes apart. A level below `threshold` (1 to
 * 256; 0 means CALS_DEFAULT_THRESHOLD) is black. Every door that takes gray pixels (calstool,
 * Python, GDAL) reads them through this call. */
CALS_API int cals_threshold(const uint8_t* gray, size_t gray_stride, int32_t width, int32_t height,
                            int32_t threshold, uint8_t* pixels, size_t stride);
/* The threshold that a scanned page's own gray levels call for: Otsu's level, the one that
 * parts the page's histogram into ink and paper with the least spread within each; a page of
 * one gray level gets CALS_DEFAULT_THRESHOLD. Give it to cals_threshold. */
CALS_API int cals_threshold_level(const uint8_t* gray, size_t gray_stride, int32_t width,
                                  int32_t height, int32_t* threshold);

/* The keywords of the records a CALS header holds, in header order. A save writes the
 * document records (srcdocid, dstdocid, txtfilid, figid, srcgph, doccls, notes) from the
 * image's records; rtype, rorient, rpelcnt and rdensty always come from the image itself. */
#define CALS_DOCUMENT_KEYWORDS "srcdocid, dstdocid, txtfilid, figid, srcgph, doccls, notes"
/* The keyword as a CALS header writes it, matched without regard to case (and "srcgrph" as
 * "srcgph", "rdensity" as "rdensty", "dtype" as "rtype"), or null for a keyword that a CALS
 * header cannot hold. */
CALS_API const char* cals_record_keyword(const char* keyword);
/* 1 for a document record's keyword (in any case), else 0. */
CALS_API int cals_is_document_keyword(const char* keyword);
/* CALS_OK when a caller may set the record `keyword: value`: a document record (in any case)
 * whose value is printable text that fits one header record of 128 bytes. Otherwise
 * CALS_E_INVALID_ARGUMENT for the keyword (the reason, cals_last_error_message, names the
 * keywords a header holds) or CALS_E_NOT_SUPPORTED for a value a record cannot hold. Saves,
 * exports and every front end refuse records by this rule. */
CALS_API int cals_check_record(const char* keyword, const char* value);

/* The library's version, as "1.1.0". */
CALS_API const char* cals_version(void);
/* "CALS Raster", "CCITT G4,Tiled", "CCITT G4", or null for a code that is no format. */
CALS_API const char* cals_format_name(int32_t format);
/* A sentence for every result; a general one for a code the library does not know. */
CALS_API const char* cals_strerror(int result);
/* The name of a result as this header spells it ("CALS_E_BAD_FORMAT"), or null for a code that
 * is none of cals_result. */
CALS_API const char* cals_result_name(int result);

CALS_API int cals_identify_file(const char* path, cals_info* info);
CALS_API int cals_identify_memory(const void* data, size_t size, cals_info* info);

/* `image` is filled on success and zeroed on failure. */
CALS_API int cals_load_file(const char* path, const cals_load_options* options, cals_image* image);
CALS_API int cals_load_memory(const void* data, size_t size, const cals_load_options* options,
                              cals_image* image);

/* Saves `image` as `format`. A refused request leaves an existing file at `path` untouched. */
CALS_API int cals_save_file(const char* path, const cals_image* image, int32_t format,
                            const cals_save_options* options);
/* On success `*data` holds `*size` bytes, to be released with cals_free. */
CALS_API int cals_save_memory(const cals_image* image, int32_t format,
                              const cals_save_options* options, void** data, size_t* size);

/* Releases what a load put into `image` and zeroes it; a null or zeroed image is fine. */
CALS_API void cals_image_free(cals_image* image);
CALS_API void cals_free(void* data);

/* The value of the record `keyword` (compared exactly), or null. */
CALS_API const char* cals_image_record(const cals_image* image, const char* keyword);

/* Decodes one Group 4 stream into `height` rows of `stride` bytes at `pixels`. */
CALS_API int cals_g4_decode(const void* data, size_t size, int32_t width, int32_t height,
                            uint8_t* pixels, size_t stride);
/* Codes `height` rows of `stride` bytes; `*data` is released with cals_free. */
CALS_API int cals_g4_encode(const uint8_t* pixels, size_t stride, int32_t width, int32_t height,
                            void** data, size_t* size);

/* The coded data of a file, located without decoding it: for Type 1 one piece (the Group 4
 * stream of the whole page), for Type 2 and the Group 4 tile file one piece per 512 x 512 tile,
 * across then down. A tile piece is a Group 4 stream of 512 x 512 pixels (pixels beyond the
 * image's edge are white), or, where `uncompressed` is set, 512 rows of 64 bytes; a piece of
 * length 0 is an all-white tile. Exporters copy pieces, viewers decode only the tiles they
 * show, and checks decode each one. */
typedef struct cals_piece {
    uint64_t offset; /* from the start of the file or memory block; offset + length never
                        reaches beyond its end (a piece of length 0 may say 0) */
    uint32_t length;
    int32_t uncompressed;
} cals_piece;

#define CALS_TILE_SIZE 512

typedef struct cals_layout {
    cals_info info;
    int32_t tiled; /* 0: one stream (Type 1); 1: tiles */
    int32_t tiles_across, tiles_down;
    cals_piece* pieces;
    size_t piece_count;
    cals_record* records; /* the CALS text records as in cals_image; none for a tile file */
    size_t record_count;
} cals_layout;

/* `layout` is filled on success and zeroed on failure; release it with cals_layout_free. */
CALS_API int cals_locate_file(const char* path, cals_layout* layout);
CALS_API int cals_locate_memory(const void* data, size_t size, cals_layout* layout);
CALS_API void cals_layout_free(cals_layout* layout);

/* Decodes one tile piece's bytes (as located above) into 512 rows of `stride` bytes (at least 64).
 */
CALS_API int cals_tile_decode(const void* data, size_t size, int32_t uncompressed, uint8_t* pixels,
                              size_t stride);

/* Coded data to be saved as it stands, for a conversion that copies Group 4 code rather than
 * decoding and coding it again. A piece is as cals_locate gives it, but held in the caller's
 * memory: for Type 1 one Group 4 stream of the whole page, for Type 2 and the Group 4 tile file
 * one piece per 512 x 512 tile, across then down (a tile's Group 4 stream, 512 rows of 64 bytes
 * where `uncompressed` is set, or length 0 for an all-white tile). Type 2 stores no uncompressed
 * tile, so such a tile is coded on the way. */
typedef struct cals_coded_piece {
    const void* data;
    uint32_t length;
    int32_t uncompressed;
} cals_coded_piece;

typedef struct cals_coded_image {
    int32_t width, height;
    int32_t x_dpi, y_dpi, view_perspective; /* as in cals_image */
    cals_record* records;                   /* as in cals_image */
    size_t record_count;
    const cals_coded_piece* pieces;
    size_t piece_count;
    /* 0: every piece is decoded first, and damaged code refuses the save with the codec's
     * result before anything is written; not 0: the pieces are taken on trust. */
    int32_t no_verify;
} cals_coded_image;

/* Saves the given coded data as `format`, with the header the normal saves write. A refused
 * request leaves an existing file at `path` untouched. An image of more pixels than a load
 * takes by default (2200000000) is refused with CALS_E_IMAGE_TOO_LARGE, so that no file is
 * written that the library's own load refuses. */
CALS_API int cals_save_coded_file(const char* path, const cals_coded_image* image, int32_t format,
                                  const cals_save_options* options);
/* On success `*data` holds `*size` bytes, to be released with cals_free. */
CALS_API int cals_save_coded_memory(const cals_coded_image* image, int32_t format,
                                    const cals_save_options* options, void** data, size_t* size);

#ifdef __cplusplus
}
#endif

#endif /* CALSFILTER_CALSFILTER_H */
