// The share server's page for phones and desktop browsers: its style, its
// markup and its script, apart from the request router.
#pragma once

#include "share/dudcatalogue.h"

#include <string>

namespace zd::share
{

// Every entry, newest first, with its thumbnail; videos play in place. With
// live, the live picture above them.
std::string pageHtml(const DudEntries& entries, bool live);

} // namespace zd::share
