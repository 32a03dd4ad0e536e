/* calsfilter exports: conversions that lose nothing. Pages of CALS Type 1 and Type 2 files,
 * Group 4 tile files, bi-level TIFFs and decoded images are put together into one document and
 * written as Group 4 TIFF, PDF (or PDF/A-2b), PNG or a CALS format.
 *
 * Where no pixel has to change, the Group 4 code is copied, not re-coded: a Type 1 stream
 * becomes a single-strip TIFF or a PDF image as it is, Type 2 and tile-file tiles become
 * 512 x 512 TIFF tiles, and back. Copied data is first checked by decoding it, unless
 * `no_verify` is set, so that a damaged input fails with the codec's result and writes nothing.
 * A file written to a path appears whole or not at all.
 *
 * Results are those of calsfilter.h: CALS_OK (1) or a negative cals_result. */
#ifndef CALSFILTER_CALSFILTER_EXPORT_H
#define CALSFILTER_CALSFILTER_EXPORT_H

#include "calsfilter/calsfilter.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Output formats beside the CALS ones of cals_format (50, 129, 130). */
enum cals_export_format {
    CALS_EXPORT_TIFF = 1001, /* Group 4, min-is-white; one page per directory */
    CALS_EXPORT_PDF = 1002,  /* one page per image, the image CCITTFaxDecode (K -1) */
    CALS_EXPORT_PNG = 1003   /* 1-bit grayscale with pHYs; one page only */
};

/* Options: a null pointer, or a zeroed struct, gives the defaults. */
typedef struct cals_export_options {
    int32_t no_verify;   /* 1: copy coded data without decoding it first */
    int32_t pdfa;        /* PDF: write PDF/A-2b (XMP identification, gray output intent) */
    int32_t upright;     /* turn every page's pixels upright first (they are then re-coded) */
    int32_t threads;     /* threads that decode, code and compress; 0: one per core */
    uint64_t max_pixels; /* the largest page that is added, as code or as pixels; 0: 2200000000
                            pixels. A larger page is refused with CALS_E_IMAGE_TOO_LARGE. */
    int32_t salvage;     /* 1: a damaged CALS or Group 4 tile file gives what still decodes (the
                            rows of its stream before the damage, the tiles that decode; the rest
                            white), with its size, resolutions, orientation and records as a
                            load reads them, and so does a TIFF page or a PDF image whose data
                            breaks; cals_export_page_losses says what was lost */
    uint64_t max_total_pixels; /* all pages of the document together; 0: 64 times max_pixels
                                  (its default included). A page beyond it is refused. */
} cals_export_options;

/* What a write did. */
typedef struct cals_export_report {
    int32_t pages;        /* pages written */
    int32_t copied_pages; /* of them, pages whose Group 4 code was copied as it was */
    char message[256];    /* on a failure, the words of the image library (libtiff, qpdf), or "" */
} cals_export_report;

/* A document being put together, page by page. */
typedef struct cals_export cals_export;

CALS_API int cals_export_new(const cals_export_options* options, cals_export** document);
CALS_API void cals_export_free(cals_export* document);

/* Adds page `page` (from 0) of a file, or every page for -1. A CALS or Group 4 tile file has
 * one page; a TIFF one per directory. CALS_E_NOT_SUPPORTED for a file that is none of these or
 * an image of more than 1 bit per pixel, which the caller may decode itself and add with
 * cals_export_add_image. A CALS file that only a lenient reading takes is added as the library
 * loads it, and these calls leave cals_last_warning_message saying what was unusual in it (NULL
 * for every other file). */
CALS_API int cals_export_add_file(cals_export* document, const char* path, int32_t page);
CALS_API int cals_export_add_memory(cals_export* document, const void* data, size_t size,
                                    int32_t page);
/* Adds a decoded page; its pixels and records are copied. The records follow a save's rule
 * (cals_check_record): a keyword a CALS header cannot hold refuses the page. */
CALS_API int cals_export_add_image(cals_export* document, const cals_image* image);

CALS_API size_t cals_export_page_count(const cals_export* document);
/* Page `index`'s description (`info.format`: the file it came from, a cals_format or
 * CALS_EXPORT_TIFF or CALS_EXPORT_PDF; 0 for an added image) and how it is held: 0 decoded pixels,
 * 1 one Group 4 stream (which TIFF, PDF and CALS Type 1 copy), 2 Group 4 tiles of 512 x 512 (which
 * tiled TIFF copies). */
CALS_API int cals_export_page_info(const cals_export* document, size_t index, cals_info* info,
                                   int32_t* coded);

/* What a salvage could not keep of page `index`: `damaged` 0 for a page that was whole. */
typedef struct cals_export_losses {
    int32_t damaged;
    int32_t rows_kept;     /* one Group 4 stream: the rows before it breaks; the rest is white */
    int32_t tiles_kept;    /* tiles: those that decode; the others are white (both 0 for a */
    int32_t tiles_total;   /*   stream, or where the file's own walk found the tiles) */
    char description[256]; /* where the data broke and what was lost, in words; for a page
                              whose data is whole, what its last write left out (bytes after
                              the end of its Group 4 data), or "" */
} cals_export_losses;
CALS_API int cals_export_page_losses(const cals_export* document, size_t index,
                                     cals_export_losses* losses);

/* The kinds of what a write could not carry of a page. */
typedef enum cals_export_note_kind {
    CALS_NOTE_LEFT_OUT = 1,        /* bytes after the end of the Group 4 data are left out */
    CALS_NOTE_NO_ORIENTATION = 2,  /* the format records no orientation: pixels as stored */
    CALS_NOTE_NO_RESOLUTION = 3,   /* the page has none: the format's default, or none */
    CALS_NOTE_ONE_RESOLUTION = 4,  /* two resolutions, of which the format records one */
    CALS_NOTE_DENSITY_ROUNDED = 5, /* rounded to a density a CALS header records */
    CALS_NOTE_WIDTH_ROUNDED = 6,   /* a Group 4 tile file's width, in whole bytes */
    CALS_NOTE_RECORDS_DROPPED = 7, /* CALS document records the format does not hold */
    CALS_NOTE_FOREIGN_RECORDS = 8  /* records that no CALS header holds */
} cals_export_note_kind;

typedef struct cals_export_note {
    int32_t kind;     /* a cals_export_note_kind */
    const char* text; /* in words, beginning in lower case, without a full stop */
} cals_export_note;

/* What the last write of page `index` (of the document, or of that page alone) could not carry
 * into its format, in the order found; none before a write. The notes stay valid until the
 * document's next write of the page, or its release. */
CALS_API int cals_export_page_notes(const cals_export* document, size_t index,
                                    const cals_export_note** notes, size_t* count);

/* Page `index` decoded as a write gives it: turned upright when the options ask, with its
 * resolutions, viewPerspective and records. Release it with cals_image_free. */
CALS_API int cals_export_page_image(const cals_export* document, size_t index, cals_image* image);

/* Sets a document record (srcdocid, dstdocid, txtfilid, figid, srcgph, doccls, notes) on
 * every page, added so far or later. */
CALS_API int cals_export_set_record(cals_export* document, const char* keyword, const char* value);

/* Records another resolution (dots per inch; `y_dpi` 0: as `x_dpi`) or another
 * viewPerspective (0 to 8) on every page added so far. The pixels stay as they are. */
CALS_API int cals_export_set_resolution(cals_export* document, int32_t x_dpi, int32_t y_dpi);
CALS_API int cals_export_set_view_perspective(cals_export* document, int32_t view_perspective);

/* The records of page `index`, as long as the document lives. */
CALS_API int cals_export_page_records(const cals_export* document, size_t index,
                                      const cals_record** records, size_t* count);

/* Writes the document as `format` (a cals_export_format, or 50, 129, 130 for one page). A
 * failure leaves an existing file at `path` as it was. `report` may be null. */
CALS_API int cals_export_write_file(cals_export* document, const char* path, int32_t format,
                                    cals_export_report* report);
/* On success `*data` holds `*size` bytes, to be released with cals_free. */
CALS_API int cals_export_write_memory(cals_export* document, int32_t format, void** data,
                                      size_t* size, cals_export_report* report);

/* Writes page `index` alone, as write_memory writes a document of that one page: the pages
 * of a document read once, each into a file of its own. */
CALS_API int cals_export_write_page_memory(cals_export* document, size_t index, int32_t format,
                                           void** data, size_t* size, cals_export_report* report);

/* The number of pages of the file at `path` (TIFF directories; 1 for the CALS formats). */
CALS_API int cals_export_count_pages(const char* path, int32_t* pages);

/* Decodes page `index` into `info.height` rows of `stride` bytes at `pixels` (sizes from
 * cals_export_page_info; 1 = black). */
CALS_API int cals_export_page_pixels(const cals_export* document, size_t index, uint8_t* pixels,
                                     size_t stride);

#ifdef __cplusplus
}
#endif

#endif /* CALSFILTER_CALSFILTER_EXPORT_H */
