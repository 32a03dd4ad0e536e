/* Checks the installed library from C99 alone: every file named on the command line identifies
 * and loads from its path and from memory to the same pixels, saves to memory and to a file and
 * loads back unchanged, and its located pieces decode to the page; every bad argument gives a
 * negative result. Prints one line per file; exits 1 at the first disagreement. */
#include <calsfilter/calsfilter.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Raised by CHECK; main turns any count above zero into exit status 1. */
static int failures = 0;

/* A failed CHECK returns from the function it stands in, so it fits only functions returning void,
   and whatever they own must be released before it. The caller carries on: after a failed file,
   main still goes to the next one. */
#define CHECK(condition, what)                                              \
    do {                                                                    \
        if (!(condition)) {                                                 \
            fprintf(stderr, "%s: %s (line %d)\n", current, what, __LINE__); \
            ++failures;                                                     \
            return;                                                         \
        }                                                                   \
    } while (0)

/* Prefix of each failure message: the path being checked, or the name of the argument test. */
static const char* current = "";

/* Returns a buffer the caller frees, or NULL when the file can't be opened, measured, held or read
   in full. The size is stored as soon as the length is known, even if the read then fails, so only
   the pointer tells success. */
static unsigned char* read_whole(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    unsigned char* bytes = NULL;
    long length;
    if (file == NULL) return NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 &&
        fseek(file, 0, SEEK_SET) == 0) {
        /* An empty file still asks for one byte, because malloc(0) may return NULL and the caller
           would take that for a failure. */
        bytes = malloc(length > 0 ? (size_t)length : 1);
        if (bytes != NULL && fread(bytes, 1, (size_t)length, file) != (size_t)length) {
            free(bytes);
            bytes = NULL;
        }
        *size = (size_t)length;
    }
    fclose(file);
    return bytes;
}

/* Whether rows of two images hold the same pixels, the padding bits of each row aside. */
static int same_rows(const uint8_t* a, size_t a_stride, const uint8_t* b, size_t b_stride,
                     int32_t width, int32_t height) {
    size_t whole = (size_t)width / 8;
    /* Keeps the leading pixels of the last, partly used byte. For width 13, whole is 1 and the
       mask is 0xFF00 >> 5 = 0x7F8, cut to 0xF8: the top five bits count, the low three are
       padding. */
    unsigned mask = (0xFF00u >> (width % 8)) & 0xFFu;
    int32_t y;
    for (y = 0; y < height; ++y) {
        const uint8_t* ra = a + (size_t)y * a_stride;
        const uint8_t* rb = b + (size_t)y * b_stride;
        if (memcmp(ra, rb, whole) != 0) return 0;
        /* At a width divisible by 8 there is no partial byte, and ra[whole] could lie behind the
           last row, so the width is tested before the byte is read. */
        if (width % 8 != 0 && ((ra[whole] ^ rb[whole]) & mask) != 0) return 0;
    }
    return 1;
}

/* The sizes are compared before the pixels, because same_rows walks both images with the width and
   height of the first. The strides may differ, as each image is stepped by its own. */
static int same_image(const cals_image* a, const cals_image* b) {
    return a->width == b->width && a->height == b->height && a->x_dpi == b->x_dpi &&
           a->view_perspective == b->view_perspective &&
           same_rows(a->pixels, (size_t)a->stride, b->pixels, (size_t)b->stride, a->width,
                     a->height);
}

/* The located pieces decode to the loaded page: the whole stream, or the first tile. */
static void check_pieces(const unsigned char* bytes, size_t size, const cals_image* page) {
    cals_layout layout;
    uint8_t* rows;
    int32_t height;
    CHECK(cals_locate_memory(bytes, size, &layout) == CALS_OK, "cals_locate_memory");
    CHECK(layout.piece_count > 0 && layout.pieces[0].offset + layout.pieces[0].length <= size,
          "piece outside the file");
    /* The tile decoder fills a whole tile even when the page is shorter, so the buffer needs all
       the rows of a tile; a plain stream needs just those of the page. */
    height = layout.tiled ? CALS_TILE_SIZE : page->height;
    /* Each row gets room for 64 bytes plus the page's stride, which covers both strides used
       below: 64 for a tile and the page's own for a stream. */
    rows = calloc((size_t)height, 64 + (size_t)page->stride);
    CHECK(rows != NULL, "no memory");
    if (layout.tiled) {
        /* A tile may reach past the right or bottom edge of a small page. Only the part lying on
           the page is compared, against the page's top left corner. */
        int32_t width = page->width < CALS_TILE_SIZE ? page->width : CALS_TILE_SIZE;
        int32_t shown = page->height < CALS_TILE_SIZE ? page->height : CALS_TILE_SIZE;
        int result = cals_tile_decode(bytes + layout.pieces[0].offset, layout.pieces[0].length,
                                      layout.pieces[0].uncompressed, rows, 64);
        if (result != CALS_OK || !same_rows(rows, 64, page->pixels, (size_t)page->stride, width,
                                            shown)) {
            /* Both releases come before the CHECK, which leaves the function at once. */
            free(rows);
            cals_layout_free(&layout);
            CHECK(0, "the first tile decodes to another picture");
        }
    } else {
        int result = cals_g4_decode(bytes + layout.pieces[0].offset, layout.pieces[0].length,
                                    page->width, page->height, rows, (size_t)page->stride);
        if (result != CALS_OK || !same_rows(rows, (size_t)page->stride, page->pixels,
                                            (size_t)page->stride, page->width, page->height)) {
            free(rows);
            cals_layout_free(&layout);
            CHECK(0, "the stream decodes to another picture");
        }
    }
    free(rows);
    cals_layout_free(&layout);
}

/* Saves the page in the format it came from, once to memory and once to the scratch file, and
   compares what loads back with the page. */
static void check_saves(const cals_image* page, int32_t format, const char* scratch) {
    void* data = NULL;
    size_t size = 0;
    cals_image again;
    int same;
    CHECK(cals_save_memory(page, format, NULL, &data, &size) == CALS_OK, "cals_save_memory");
    CHECK(cals_load_memory(data, size, NULL, &again) == CALS_OK, "loading the saved memory");
    /* The verdict is kept in a variable so that the image and the saved bytes can be released
       before CHECK may return. The bytes were allocated by the library and go back through
       cals_free. */
    same = same_image(page, &again);
    cals_image_free(&again);
    cals_free(data);
    CHECK(same, "saved to memory, another picture loads");
    CHECK(cals_save_file(scratch, page, format, NULL) == CALS_OK, "cals_save_file");
    CHECK(cals_load_file(scratch, NULL, &again) == CALS_OK, "loading the saved file");
    same = same_image(page, &again);
    cals_image_free(&again);
    /* Removed before the verdict, so a differing picture leaves no scratch file behind. */
    remove(scratch);
    CHECK(same, "saved to a file, another picture loads");
}

static void check_file(const char* path, const char* scratch) {
    size_t size = 0;
    unsigned char* bytes = read_whole(path, &size);
    cals_info from_path, from_memory;
    cals_image by_path, by_memory;
    int same;
    /* Set before the first CHECK, so that even an unreadable file is reported under its own path. */
    current = path;
    CHECK(bytes != NULL, "cannot read the file");
    if (cals_identify_file(path, &from_path) != CALS_OK ||
        cals_identify_memory(bytes, size, &from_memory) != CALS_OK) {
        free(bytes);
        CHECK(0, "does not identify");
    }
    if (memcmp(&from_path, &from_memory, sizeof from_path) != 0) {
        free(bytes);
        CHECK(0, "identifies differently from memory");
    }
    if (cals_load_file(path, NULL, &by_path) != CALS_OK) {
        free(bytes);
        CHECK(0, "cals_load_file");
    }
    if (cals_load_memory(bytes, size, NULL, &by_memory) != CALS_OK) {
        cals_image_free(&by_path);
        free(bytes);
        CHECK(0, "cals_load_memory");
    }
    /* The width comparison also ties the identify result to the picture that was really loaded. */
    same = same_image(&by_path, &by_memory) && by_path.width == from_path.width;
    /* The further checks need a page both ways of loading agree on. They borrow the bytes and the
       image, which stay owned here and are freed below whatever the checks find. */
    if (same) {
        check_pieces(bytes, size, &by_path);
        check_saves(&by_path, from_path.format, scratch);
        printf("%s: %s, %d x %d pixels, %d dpi, %lu records\n", path,
               cals_format_name(from_path.format), by_path.width, by_path.height, by_path.x_dpi,
               (unsigned long)by_path.record_count);
    }
    cals_image_free(&by_path);
    cals_image_free(&by_memory);
    free(bytes);
    CHECK(same, "loads differently from memory");
}

static void check_bad_arguments(void) {
    cals_info info;
    cals_image image;
    cals_layout layout;
    void* data = NULL;
    size_t size = 0;
    uint8_t rows[64 * 4];
    const unsigned char junk[16] = {0};
    /* All zero, the image serves twice: its NULL pixels show that a failed load stores none, and
       it is the empty image the save calls must refuse. */
    memset(&image, 0, sizeof image);
    current = "bad arguments";
    CHECK(cals_identify_file(NULL, &info) < 0, "identify_file(NULL)");
    CHECK(cals_identify_memory(NULL, 1, &info) < 0, "identify_memory(NULL)");
    CHECK(cals_identify_memory(junk, sizeof junk, NULL) < 0, "identify_memory(info NULL)");
    CHECK(cals_identify_memory(junk, sizeof junk, &info) < 0, "identify_memory(junk)");
    CHECK(cals_load_file(NULL, NULL, &image) < 0, "load_file(NULL)");
    CHECK(cals_load_memory(junk, sizeof junk, NULL, NULL) < 0, "load_memory(image NULL)");
    CHECK(cals_load_memory(junk, sizeof junk, NULL, &image) < 0 && image.pixels == NULL,
          "load_memory(junk)");
    CHECK(cals_save_file(NULL, &image, CALS_FORMAT_TYPE1, NULL) < 0, "save_file(NULL)");
    CHECK(cals_save_memory(NULL, CALS_FORMAT_TYPE1, NULL, &data, &size) < 0, "save_memory(NULL)");
    CHECK(cals_save_memory(&image, CALS_FORMAT_TYPE1, NULL, &data, &size) < 0 && data == NULL,
          "save_memory(empty image)");
    CHECK(cals_save_memory(&image, 0, NULL, NULL, NULL) < 0, "save_memory(outputs NULL)");
    /* One byte is a full row of 8 pixels, so the stride is right and the NULL data is the only bad
       argument. The calls below likewise spoil one argument at a time. */
    CHECK(cals_g4_decode(NULL, 1, 8, 1, rows, 1) < 0, "g4_decode(NULL)");
    CHECK(cals_g4_decode(junk, sizeof junk, 0, 1, rows, 1) < 0, "g4_decode(width 0)");
    CHECK(cals_g4_decode(junk, sizeof junk, 8, 1, NULL, 1) < 0, "g4_decode(pixels NULL)");
    CHECK(cals_g4_encode(NULL, 1, 8, 1, &data, &size) < 0, "g4_encode(NULL)");
    CHECK(cals_g4_encode(rows, 1, 8, 1, NULL, &size) < 0, "g4_encode(data NULL)");
    CHECK(cals_tile_decode(junk, sizeof junk, 0, rows, 8) < 0, "tile_decode(stride 8)");
    CHECK(cals_locate_file(NULL, &layout) < 0, "locate_file(NULL)");
    CHECK(cals_locate_memory(junk, sizeof junk, NULL) < 0, "locate_memory(layout NULL)");
    /* These return nothing to check; the test is that NULL passes through them without a crash. */
    cals_image_free(NULL);
    cals_layout_free(NULL);
    cals_free(NULL);
    CHECK(cals_strerror(CALS_E_BAD_FORMAT) != NULL, "no sentence");
    printf("bad arguments: all refused\n");
}

int main(int argc, char** argv) {
    int i;
    /* A scratch path and at least one file are needed. Status 2 keeps wrong usage apart from a
       failed check, which gives 1. */
    if (argc < 3) {
        fprintf(stderr, "usage: %s SCRATCH-FILE CALS-FILE...\n", argv[0]);
        return 2;
    }
    /* All files share the one scratch path, each save overwriting what may be there. */
    for (i = 2; i < argc; ++i) check_file(argv[i], argv[1]);
    check_bad_arguments();
    return failures == 0 ? 0 : 1;
}
