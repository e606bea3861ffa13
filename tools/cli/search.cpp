#include "tools/cli/commands.h"
int RunSearch(const std::vector<std::string>&) { return 2; }
