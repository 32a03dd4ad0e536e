// The library's failures as Python exceptions: a cals::Error becomes the calsfilter.Error
// subclass that fits its result code (calsfilter/_errors.py holds the table).
#pragma once

namespace calspy {

void installErrorTranslator();

}  // namespace calspy
