// Turns a decoded page's pixels so that it stands upright, as its viewPerspective says it is
// to be viewed; the page is then recorded upright (0).
#pragma once

#include "export/page.h"

namespace cals::exports {

// `page` must hold pixels (decodePage first). 1, or CALS_E_CODEC_NO_MEMORY.
int turnUpright(Page& page);

}  // namespace cals::exports
