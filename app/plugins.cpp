// The plugins: loaded at start and on request, released at shutdown, and
// reloaded when the script console saves one of their files.
#include "app/app.h"

namespace qrl {

void App::LoadPlugins() { plugins.Load(*this); }
void App::ReleasePlugins() { plugins.Release(); }
void App::ReloadPlugin(const std::filesystem::path& file) { plugins.ReloadFile(*this, file); }

}  // namespace qrl
