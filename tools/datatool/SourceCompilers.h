// The readable sources of the two route files, compiled into FileBlock
// trees: route layouts drawn as text grids with a legend, and story routes
// written with the file's own keys, each key stored in its block class.
#pragma once

#include "engine/core/FileBlock.h"

#include <string>

namespace DataTool {

// "xml/route_layouts.fb" from its grid source. SourceError on a problem.
VQ::FileBlockFile compileRouteLayouts(const std::string& text, const std::string& sourceName);
// "xml/story_route_layouts.fb" from its source. SourceError on a problem.
VQ::FileBlockFile compileStoryRoutes(const std::string& text, const std::string& sourceName);

} // namespace DataTool
