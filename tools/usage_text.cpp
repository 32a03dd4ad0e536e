#include "tools/usage_text.h"

namespace {

constexpr char programUsage[] = R"(Usage: calstool COMMAND [OPTIONS] FILE...
Identifies and converts bi-level images in CALS raster files (Type 1 and Type 2), Group 4 tile
files, PBM, PNG and TIFF.

Commands:
  info [--json] FILE...         describe each file as the filter identifies it
  convert [OPTIONS] IN OUT      convert one file
  convert --to FMT -o DIR [-j N] [OPTIONS] FILE...
                                convert many files into a directory
  help [COMMAND]                show this help or that of a command

Options: --help (also after a command), --version.
Exit status: 0 success, 1 a file could not be identified, read or written, 2 a command line
that cannot be used.
)";

constexpr char infoUsage[] = R"(Usage: calstool info [--json] FILE...
For each file: the format code and name, width and height in pixels, both resolutions,
viewPerspective (the code and the CALS orientation it stands for), bits per pixel and image
bytes, as the filter's fltInfo reports them. Files of the filter's formats only: CALS Type 1
(50, "CALS Raster"), CALS Type 2 (130, "CCITT G4,Tiled") and the Group 4 tile file
(129, "CCITT G4").

  --json     one JSON object per line and file, with the keys file, format, name, width,
             height, xResolution, yResolution, viewPerspective, bitsPerPixel, imageBytes;
             or file and error for a file that is not recognised

Exit status: 0 when every file was recognised, 1 otherwise, 2 for a bad command line.
)";

constexpr char convertUsage[] = R"(Usage: calstool convert [OPTIONS] IN OUT
       calstool convert --to FMT -o DIR [-j N] [OPTIONS] FILE...
Converts between CALS Type 1, CALS Type 2, the Group 4 tile file, PBM, PNG and TIFF. The input
format is recognised by content; the output format is FMT or else OUT's extension:
  cals1   CALS Type 1            .cal .ct1
  cals2   CALS Type 2            .ct2
  g4tile  Group 4 tile file      .g4
  pbm     PBM                    .pbm
  png     PNG, 1-bit grayscale   .png
  tiff    TIFF, Group 4, 1 strip .tif .tiff

Options:
  --to FMT          the output format, as above
  --dpi N           the resolution to record, in dots per inch (1 to 65535)
  --orientation V   the viewPerspective (0 to 8) to record in a CALS or TIFF output
  --upright         turn the pixels so that the image stands as its orientation says it
                    should be viewed (the output is then recorded upright, viewPerspective 0)
  --threshold N     gray or colour input: pixels darker than N of 255 become black
                    (0 to 256, default 128)
  --max-pixels N    the largest width x height that is decoded (1 to 2147483647; default
                    2200000000, a 1200 dpi E-size sheet)
  -o DIR            convert every FILE into DIR, named after it with FMT's extension
  -j N              with -o: convert N files at a time (default: one per core)

With -o, a failed file does not stop the others; a summary follows, and a progress bar is
shown on a terminal.
Exit status: 0 when every file was converted, 1 otherwise, 2 for a bad command line.
)";

}  // namespace

const char* usageText(const std::string& topic) {
    if (topic == "info") return infoUsage;
    if (topic == "convert") return convertUsage;
    return programUsage;
}

const char* versionText() {
    return "calstool " CALSTOOL_VERSION "\n";
}
