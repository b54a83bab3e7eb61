#include "webpage/page_writer.h"

namespace webpage {

// Placeholder until the page writer lands.
std::string ComposeWebPage(const PageInputs&) { return {}; }
int WriteWebPage(const std::string&, const PageInputs&) { return 0; }

}  // namespace webpage
