#pragma once
// The program's version number ("0.1.0"), the one the build's project names:
// About, the MCP server's self-description, update checks and scripts all
// report this one.
namespace qrl {

const char* QuorelVersion();

}  // namespace qrl
