#include "round_trips.h"

const char* formatName(int32_t format) {
    switch (format) {
        case 50:
            return "CALS Raster";
        case 129:
            return "CCITT G4";
        default:
            return "CCITT G4,Tiled";
    }
}

bool isCals(int32_t format) {
    return format == 50 || format == 130;
}

// A CALS file carries the orientation; the Group 4 tile file holds whole bytes of width and
// always the normal orientation, whatever the bitmap's.
std::vector<RoundTrip> roundTripsFor(int32_t format) {
    bool cals = isCals(format);
    std::vector<RoundTrip> trips;
    trips.push_back({makeDrawing(1104, 700), 3, 300, cals ? 3 : 0});
    trips.push_back({makeNoise(600, 520, 17), 0, 200, 0});
    TestImage tiny = makeBlankImage("tiny", cals ? 1 : 8, 1);
    tiny.setBlack(0, 0);
    trips.push_back({tiny, 8, 400, cals ? 8 : 0});
    return trips;
}
