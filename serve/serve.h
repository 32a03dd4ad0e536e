// calstool serve, as a library of its own that calstool loads only for this command: the
// settings calstool parsed, and the call that serves until SIGINT or SIGTERM.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct cals_serve_settings {
    const char* root;       /* the folder served */
    const char* bind;       /* address to listen on: "127.0.0.1" by default */
    int32_t port;           /* 0: any free port (printed on start) */
    int32_t threads;        /* request threads; 0: one per core */
    int32_t cache_mb;       /* decoded and averaged tiles kept */
    int32_t quiet;          /* no log line per request */
    int32_t no_index;       /* no list of the images at / */
    int64_t max_area;       /* pixels per answer */
    int32_t max_size;       /* width and height of an answer */
    int32_t connections;    /* connections at once */
    int32_t timeout;        /* seconds a connection may stay idle */
    const char* viewer_dir; /* OpenSeadragon's files; null: as installed */
} cals_serve_settings;

/* Serves until SIGINT or SIGTERM; the process's exit status. */
int cals_serve_run(const cals_serve_settings* settings);
typedef int (*cals_serve_run_function)(const cals_serve_settings* settings);

#ifdef __cplusplus
}
#endif
