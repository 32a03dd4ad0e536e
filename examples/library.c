/* Loads a CALS or Group 4 tile file and saves it as CALS Type 2, records and all. */
#include <calsfilter/calsfilter.h>
#include <stdio.h>

int main(int argc, char** argv) {
    cals_image image = {0};
    int result;
    if (argc != 3) {
        fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    result = cals_load_file(argv[1], NULL, &image);
    if (result == CALS_OK) {
        const char* figid = cals_image_record(&image, "figid");
        printf("%d x %d pixels, %d dpi, figid %s\n", image.width, image.height, image.x_dpi,
               figid ? figid : "(none)");
        result = cals_save_file(argv[2], &image, CALS_FORMAT_TYPE2, NULL);
    }
    cals_image_free(&image);
    if (result != CALS_OK) fprintf(stderr, "%s (%d)\n", cals_strerror(result), result);
    return result == CALS_OK ? 0 : 1;
}
