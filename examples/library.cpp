// Loads a file from memory, counts its black pixels and saves it as CALS Type 1.
#include <calsfilter/calsfilter.hpp>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " IN OUT\n";
        return 2;
    }
    // Failures of load and save arrive as cals::Error, so no result is tested in between.
    try {
        std::ifstream in(argv[1], std::ios::binary);
        // The empty second iterator marks the end of the stream, so the whole file is read. A file
        // that cannot be opened gives no bytes rather than an exception here, and load then gets a
        // size of 0.
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        cals::Image image = cals::load(bytes.data(), bytes.size());
        long black = 0;
        for (int32_t y = 0; y < image.height(); ++y)
            for (int32_t x = 0; x < image.width(); ++x) black += image.black(x, y);
        std::cout << image.width() << " x " << image.height() << " pixels, " << black
                  << " black, doccls " << image.record("doccls") << "\n";
        cals::save(argv[2], image, cals::Format::type1);
    } catch (const cals::Error& error) {
        std::cerr << error.what() << " (" << error.code() << ")\n";
        return 1;
    }
    return 0;
}
