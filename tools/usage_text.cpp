/*
 * Holds the help of every command in one table and builds the texts that calstool prints from it.
 * usageText looks a topic up with findCommand and joins that row's usage lines, description,
 * option list and closing notes; a topic without a row gets the general help, which lists the rows
 * in table order. commandNames and the begin and end functions expose the same table, so a command
 * added there appears in all of them. The table is constant and lives as long as the program, so
 * pointers to its rows stay valid.
 */
#include "tools/usage_text.h"

#include <iterator>

#include "tools/option_table.h"

namespace {

// In each row the usage is followed by the one-line summary for the general help, then the text
// printed before the option list and the text printed after it. Both long texts end with a
// newline, which usageText counts on for its blank line before "Options:". The order of rows is
// the order in which users see the commands, and a name must be unique, since findCommand returns
// the first match.
constexpr CommandRow commandRows[] = {
    {"info", Command::info, forInfo, "info [--json] [--quiet] [--max-pixels N] FILE...",
     "describe each file: size, resolution, orientation, pages",
     R"(For each file: the format, width and height in pixels, both resolutions,
viewPerspective (the code and the CALS orientation it stands for), bits per pixel, image
bytes and pages. CALS Type 1 (50, "CALS Raster"), CALS Type 2 (130, "CCITT G4,Tiled") and
the Group 4 tile file (129, "CCITT G4") as the filter's fltInfo reports them; PBM, PNG and
TIFF as their libraries read them (format 0). A FILE of - is standard input.
)",
     R"(--json keys: file, type, format, name, width, height, xResolution, yResolution,
viewPerspective, bitsPerPixel, imageBytes, pages (and pageList for more than one page).
Exit status: 0 when every file was described, 1 otherwise, 2 for a bad command line.
)"},
    {"convert", Command::convert, forConvert,
     "convert [OPTIONS] IN OUT\n"
     "convert --to FMT -o DIR [-j N] [-r] [--files-from LIST] [OPTIONS] FILE...",
     "convert one file, or many into a directory",
     R"(Converts between CALS Type 1, CALS Type 2, the Group 4 tile file, PBM, PNG and TIFF. The input
format is recognised by content; the output format is FMT (any case) or else OUT's extension:
  cals1   CALS Type 1            .cal .ct1
  cals2   CALS Type 2            .ct2
  g4tile  Group 4 tile file      .g4
  pbm     PBM                    .pbm
  png     PNG, 1-bit grayscale   .png
  tiff    TIFF, Group 4, 1 strip .tif .tiff
IN may be - (standard input) or a pipe; OUT may be - (standard output, with --to).
An output appears whole or not at all: it is written beside OUT and put at OUT's name only
when complete, so a failure or an interruption leaves OUT as it was. A replaced OUT keeps its
mode; one the user may not write is not replaced; a link at OUT stays and its file is replaced.
)",
     R"(With -o, a failed file does not stop the others; a summary follows that names every
failed file again, and a progress bar is shown on a terminal.
Exit status: 0 when every file was converted (or left, with --no-clobber), 1 otherwise, 2
for a bad command line.
)"},
    {"check", Command::check, forCheck,
     "check [--json] [-q] [-j N] [-r] [--files-from LIST] FILE...",
     "validate files from any producer: every departure, where it stands",
     R"(Checks each file as the filter reads it: for a CALS file every text record (keyword,
separator, place, value, padding), then the body (the Group 4 stream to its last row and its
end, or the ODA structure, the tile index and every tile); for a Group 4 tile file its header
fields, tile table and tiles. Each finding has a severity and the byte it concerns:
  error    the filter cannot load the file, or would load it wrongly
  warning  it loads, but departs from the CALS raster conventions
  note     worth knowing
and each file ends with a summary line: ok, warnings or errors. A total follows: how many
files were ok, had warnings, had errors (a file that cannot be read counts as one with errors).
)",
     R"(--json keys: file, format, width, height, result (ok, warnings or errors) and findings,
each with severity, offset and message; or file and error for a file that cannot be read. The
objects stand in the order of the files, one a line; the total goes to standard error. While
the output goes to a file, a progress bar is shown on a terminal (not with --quiet).
Exit status: 0 when no file has an error, 1 otherwise, 2 for a bad command line.
)"},
    {"repair", Command::repair, forRepair, "repair [OPTIONS] IN OUT",
     "write IN with a standard CALS text or tile file header, its coded data unchanged",
     R"(Reads the CALS text header of IN leniently (keywords in any case, with or without the blank
after the colon, any padding, records in any order, a blank first record, "rdensity" for
"rdensty"; missing records get their conventional NONE or default, with a warning) and writes
OUT with a standard header and the coded data of IN copied byte for byte. When the coded data
does not decode nothing is written. A Group 4 tile file gets the header that a writer of its
image stores, with what the file proves mended (a width rounded down to whole bytes, fields
that carry nothing for loading, where its tiles begin when the tile table says so) and its
tile table and tiles copied byte for byte; what the file does not prove is refused. OUT
appears whole or not at all; IN is never overwritten.
)",
     R"(Exit status: 0 when OUT was written, 1 when the repair was refused, 2 for a bad command
line.
)"},
    {"serve", Command::serve, forServe, "serve [OPTIONS] ROOT",
     "show every image under ROOT in a browser, through the IIIF Image API 3.0",
     R"(Serves each file under ROOT that calsfilter reads (CALS Type 1 and Type 2, Group 4 tile
files, Group 4 TIFF and PDF; each page of a multi-page file) through the IIIF Image API 3.0,
compliance level 2, upright:
  /iiif/3/ID/info.json                               the image's size, tiles and limits
  /iiif/3/ID/REGION/SIZE/ROTATION/QUALITY.FORMAT     a cut of it, png or jpg
  /iiif/3/ID/manifest                                IIIF Presentation 3, a canvas a page
  /records/ID                                        resolution, orientation, CALS records
  /                                                  the images, with thumbnails
  /view/ID                                           the image in OpenSeadragon
ID is the file's path under ROOT, percent-encoded (a slash as %2F); page N of a multi-page
file is ID@N. Tiles of Type 2 and tile files decode only the coded tiles they cover; other
pages are decoded once. Zoomed-out tiles are averaged to gray. Identifiers name files under
ROOT only: no .., no absolute paths, no symbolic link leading out.
)",
     R"(Stops on SIGINT or SIGTERM, letting open requests finish. Each request gives a log line on
standard error (not with --quiet).
Exit status: 0 after a stop by signal, 1 when it cannot listen, 2 for a bad command line.
)"},
};

// Turns each line of the row's usage into a full command line with the program's name in front.
// The first line gets `first`, the later ones seven spaces, the width of "Usage: ", so that the
// commands line up; another heading of a different width would need another indent.
std::string usageLines(const CommandRow& row, const char* first) {
    std::string lines;
    std::string text = row.usage;
    std::size_t start = 0;
    bool firstLine = true;
    // For convert the first newline is at 24, so the second round starts at 25. The last line has
    // no newline: end becomes the text's size, start passes it and the loop stops. A usage that
    // ended with a newline would give one more line with no command on it.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines += std::string(firstLine ? first : "       ") + "calstool " +
                 text.substr(start, end - start) + "\n";
        firstLine = false;
        start = end + 1;
    }
    return lines;
}

// The general help: a fixed introduction, a line for each table row, then the lines that belong to
// no row.
std::string programUsage() {
    std::string text =
        "Usage: calstool COMMAND [OPTIONS] FILE...\n"
        "Identifies and converts bi-level images in CALS raster files (Type 1 and Type 2), Group "
        "4 tile\nfiles, PBM, PNG and TIFF.\n\nCommands:\n";
    for (const CommandRow& row : commandRows) {
        // Pads the name to ten columns, so "info" gets six spaces and "convert" three. A name must
        // stay shorter than ten characters: at ten it would touch the summary, and beyond that the
        // unsigned subtraction wraps and the string constructor throws.
        text += std::string("  ") + row.name + std::string(10 - std::string(row.name).size(), ' ') +
                row.about + "\n";
    }
    // help has no row in the table, so its line is written out here, with the spacing that the
    // padding above gives the others.
    text +=
        "  help      show this help or that of a command: help COMMAND\n\n"
        "Options: --help (also after a command), --version.\n"
        "Exit status: 0 success, 1 a file could not be identified, read or written, 2 a "
        "command line\nthat cannot be used.\n";
    return text;
}

}  // namespace

// The match is exact, including case. Null means that no row has the name, which is also the
// answer for "help".
const CommandRow* findCommand(const std::string& name) {
    for (const CommandRow& row : commandRows) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

std::string commandNames() {
    std::string names;
    constexpr std::size_t count = sizeof commandRows / sizeof commandRows[0];
    for (std::size_t i = 0; i < count; ++i) {
        // The last name is joined with "and", the ones between with a comma: "info, convert,
        // check, repair and serve". A table of one row would give the bare name.
        if (i != 0) names += i + 1 == count ? " and " : ", ";
        names += commandRows[i].name;
    }
    return names;
}

// An unknown topic is not reported as an error here: it gets the general help, just as an empty
// one does. A caller that must tell the two apart can ask findCommand first.
std::string usageText(const std::string& topic) {
    const CommandRow* row = findCommand(topic);
    if (row == nullptr) return programUsage();
    // --help is added by hand after the options that optionHelp lists for the command.
    return usageLines(*row, "Usage: ") + row->text + "\nOptions:\n" + optionHelp(row->options) +
           "  -h, --help        this help\n\n" + row->after;
}

const char* versionText() {
    // The literals are joined at compile time, so CALSTOOL_VERSION must itself be a string
    // literal. The result is static and must not be freed.
    return "calstool " CALSTOOL_VERSION "\n";
}

// With commandRowsEnd, lets other code walk the rows while the array and its size stay private to
// this file.
const CommandRow* commandRowsBegin() {
    return std::begin(commandRows);
}

// One past the last row: a bound to compare with, not a row to read.
const CommandRow* commandRowsEnd() {
    return std::end(commandRows);
}
