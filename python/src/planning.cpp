/*
 * Exposes the C++ batch planner to Python as a class that is fed names and then asked for one step
 * of work at a time. Names enter through fsBytes and leave through fsText, so the planner itself
 * sees only file system bytes. Each planned step comes back as a list of tuples whose last field
 * is a fixed word for the reason. The interpreter lock is released only while the next step is
 * worked out, and a few helpers for file names are bound beside the class.
 */
#include "planning.h"

#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

#include "batch/batch_planner.h"
#include "batch/output_extensions.h"
#include "batch/page_files.h"
#include "io/temporaries.h"

namespace py = pybind11;

using cals::batch::PlanItem;
using cals::batch::Planner;
using cals::batch::Why;

namespace calspy {

namespace {

// A str (or bytes) path as the file system's bytes.
std::string fsBytes(const py::handle& path) {
    // Bytes are taken as they are. Anything else goes through str() first, so a pathlib path works
    // as well as a string.
    if (PyBytes_Check(path.ptr())) return std::string(py::reinterpret_borrow<py::bytes>(path));
    py::object encoded =
        py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(py::str(path).ptr()));
    // A null result means that Python has already set an error, such as a character that the
    // encoding cannot hold; error_already_set carries it to the caller unchanged.
    if (!encoded) throw py::error_already_set();
    return std::string(py::reinterpret_borrow<py::bytes>(encoded));
}

// The reverse of fsBytes. Where the file system encoding is UTF-8 with surrogateescape, as on
// Linux, a stray byte 0xE9 becomes U+DCE9, and fsBytes turns that back into 0xE9.
py::str fsText(const std::string& path) {
    PyObject* decoded =
        PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
    if (decoded == nullptr) throw py::error_already_set();
    // The decoder returns a new reference, so it is stolen; borrowing it would leak one string per
    // call.
    return py::reinterpret_steal<py::str>(decoded);
}

// These words are what Python code receives and compares, so changing one changes the interface.
// The switch has no default, which lets compilers warn when a new Why value lacks a case; the
// return after it serves values outside the enumeration.
const char* nameOf(Why why) {
    switch (why) {
        case Why::none:
            return "none";
        case Why::standardInput:
            return "standard_input";
        case Why::reportIsInput:
            return "report_is_input";
        case Why::reportIsOutput:
            return "report_is_output";
        case Why::sameOutput:
            return "same_output";
        case Why::pageFile:
            return "page_file";
        case Why::pagesOverOutput:
            return "pages_over_output";
        case Why::notAFile:
            return "not_a_file";
        case Why::walkedAlready:
            return "walked_already";
        case Why::unreadableFolder:
            return "unreadable_folder";
        case Why::unreadableList:
            return "unreadable_list";
        case Why::url:
            return "url";
    }
    return "none";
}

// Each item as (input, output, message, why).
py::list itemsOf(const std::vector<PlanItem>& step) {
    // Builds Python objects, so the interpreter lock must be held. The message is decoded like a
    // path, which means that bytes of a file name quoted in it do not make the decoding fail.
    py::list items;
    for (const PlanItem& item : step) {
        items.append(py::make_tuple(fsText(item.input), fsText(item.output), fsText(item.message),
                                    nameOf(item.why)));
    }
    return items;
}

// Serves as the Python constructor. The folders and the report pass through fsBytes, whereas
// extension is plain text that pybind11 has already converted. An argument that cannot be encoded
// throws before a Planner exists.
std::unique_ptr<Planner> plannerOf(const py::handle& outputFolder, const std::string& extension,
                                   const py::handle& passedFolder, bool recursive, bool splitPages,
                                   const py::handle& report, bool urlsToCaller) {
    cals::batch::PlanOptions options;
    options.outputFolder = fsBytes(outputFolder);
    options.extension = extension;
    options.passedFolder = fsBytes(passedFolder);
    options.recursive = recursive;
    options.splitPages = splitPages;
    options.report = fsBytes(report);
    options.urlsToCaller = urlsToCaller;
    return std::make_unique<Planner>(std::move(options));
}

py::object nextStep(Planner& planner) {
    // Filled without the interpreter lock and therefore made of plain C++ values; itemsOf converts
    // them after the lock is back.
    std::vector<PlanItem> step;
    bool more = false;
    {
        // A step lists a folder, or reads the list of files.
        py::gil_scoped_release released;
        more = planner.next(step);
    }
    // None is the only sign of the end. A step that yields no items comes back as an empty list,
    // so a caller must test for None and not for a false value.
    if (!more) return py::none();
    return itemsOf(step);
}

// The pairs are converted first and then planned in a single call, with the interpreter lock held
// throughout. An entry that cannot be encoded raises an error before the planner has seen any of
// them.
py::list planFound(Planner& planner, const py::iterable& found, bool foundByWalk) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const py::handle& entry : found) {
        // The cast is unchecked, so each entry must be a real tuple of location and place.
        py::tuple pair = py::reinterpret_borrow<py::tuple>(entry);
        inputs.emplace_back(fsBytes(pair[0]), fsBytes(pair[1]));
    }
    return itemsOf(planner.planFound(inputs, foundByWalk));
}

}  // namespace

void definePlanning(py::module_& module) {
    // The methods take handles and call fsBytes themselves instead of taking std::string. pybind11
    // would convert a str as strict UTF-8 and refuse the surrogates that stand for undecodable
    // bytes in a file name.
    py::class_<Planner>(module, "BatchPlanner",
                        "The inputs of a batch and the output of each, a step at a time.")
        .def(py::init(&plannerOf), py::arg("output_folder"), py::arg("extension"),
             py::arg("passed_folder") = "", py::arg("recursive") = false,
             py::arg("split_pages") = false, py::arg("report") = "",
             py::arg("urls_to_caller") = true)
        .def(
            "add", [](Planner& planner, const py::handle& name) { planner.add(fsBytes(name)); },
            py::arg("name"), "A FILE argument or a name of a list, planned after those before.")
        .def(
            "add_first",
            [](Planner& planner, const py::handle& name) { planner.addFirst(fsBytes(name)); },
            py::arg("name"), "A name planned next, before those added before.")
        .def(
            "add_line",
            [](Planner& planner, const py::handle& line) { planner.addLine(fsBytes(line)); },
            py::arg("line"), "A line of a list of files (bytes), planned if it names a file.")
        .def(
            "add_list",
            [](Planner& planner, const py::handle& list) { return planner.addList(fsBytes(list)); },
            py::arg("list"),
            "The lines of a local list of files ('-': standard input), read as the plan goes; "
            "'' or why the list cannot be opened.")
        .def("next", &nextStep,
             "The items (input, output, message, why) of the next step: a named input or one "
             "folder of a walk; None when nothing is left.")
        .def("plan_found", &planFound, py::arg("found"), py::arg("found_by_walk"),
             "The items of inputs found by the caller, as (location, place below the output "
             "folder) pairs, planned as one step.");
    // Pages count from 1 here, unlike the zero-based page index used in exporting. The same name
    // mapping as in the planner keeps odd bytes of the output name intact.
    module.def(
        "batch_page_file_name",
        [](const py::handle& output, int32_t page, int32_t pages) {
            return fsText(cals::batch::pageFileName(fsBytes(output), page, pages));
        },
        py::arg("output"), py::arg("page"), py::arg("pages"),
        "The name of page (from 1) of a file of pages pages written to output.");
    // Bound directly, without fsBytes, because format names and extensions are plain text and not
    // paths.
    module.def("batch_output_extension", &cals::batch::outputExtension, py::arg("format"),
               "The extension a batch gives each output of the format ('cals1': '.cal'), or ''.");
    module.def(
        "batch_split_output_of",
        [](const py::handle& name) { return fsText(cals::batch::splitOutputOf(fsBytes(name))); },
        py::arg("name"), "The output whose page file name could be, or ''.");
    module.def(
        "is_temporary_name",
        [](const py::handle& name) { return cals::io::isTemporaryName(fsBytes(name)); },
        py::arg("name"),
        "True for the unfinished files of the output writers, which walks pass over.");
}

}  // namespace calspy
