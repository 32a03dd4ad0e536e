/*
 * Finds the server library at run time and runs it. runServe has openServer try a copy in the
 * program's own folder, then the installed one, looks up the entry point in it, copies the parsed
 * options into a plain settings struct and returns the server's own result. A failed open or
 * lookup prints the loader's message and gives 1.
 */
#include "tools/serve_command.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "serve/serve.h"

namespace {

constexpr int exitFailure = 1;

// The folder calstool runs from.
std::string programFolder() {
    char path[PATH_MAX];
    // readlink writes no ending zero, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return std::string();
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/'));
}

void* openServer(std::string& error) {
    const std::string folder = programFolder();
#ifdef CALS_SERVE_MODULE_DIR
    const std::string installed = CALS_SERVE_MODULE_DIR "/libcalsserve.so";
#else
    const std::string installed = "libcalsserve.so";
#endif
    for (const std::string& candidate : {folder + "/libcalsserve.so", installed}) {
        void* library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) return library;
        // The first failure is kept, so the message is about the copy beside the program.
        if (error.empty()) error = dlerror();
    }
    return nullptr;
}

}  // namespace

int runServe(const CommandLine& line) {
    std::string error;
    void* library = openServer(error);
    auto run = library ? reinterpret_cast<cals_serve_run_function>(dlsym(library, "cals_serve_run"))
                       : nullptr;
    if (run == nullptr) {
        // With the library open, the failure came from dlsym, so dlerror holds its text.
        std::cerr << "calstool: serve is not available: " << (library ? dlerror() : error) << "\n";
        return exitFailure;
    }
    const ServeOptions& options = line.serve;
    cals_serve_settings settings{};
    // The pointers borrow from line, which outlives the call to run.
    settings.root = line.files[0].c_str();
    settings.bind = options.bind.c_str();
    settings.port = options.port;
    settings.threads = options.threads;
    settings.cache_mb = options.cacheMb;
    settings.quiet = line.verbosity == Verbosity::quiet;
    settings.no_index = options.noIndex;
    settings.max_area = options.maxArea;
    settings.max_size = options.maxSize;
    settings.connections = options.connections;
    settings.timeout = options.timeout;
    return run(&settings);
}
