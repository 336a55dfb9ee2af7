#pragma once
// One painter per picture kind. Each draws the picture in design points on a context that
// already maps points to the bucket's pixels.

#include <cairo.h>

#include "Content/gen/Manifest.h"

namespace qvart {

bool knownKind(const std::string& kind);
void paintPicture(cairo_t* cr, const Picture& pic);

}  // namespace qvart
