#pragma once
// One painter per picture kind. Each draws the picture in design points on a context that
// already maps points to the bucket's pixels.

#include <cairo.h>

#include <vector>

#include "Content/gen/Manifest.h"

namespace qvart {

bool knownKind(const std::string& kind);
// Measures what painters share across pictures (one label size for all chapter buttons);
// call once with every picture before drawing any.
void preparePainters(const std::vector<Picture>& pictures);
void paintPicture(cairo_t* cr, const Picture& pic);

}  // namespace qvart
