// The plugins: loaded at start and on request, and reloaded when the script
// console saves one of their files (the plugin module, app/plugins/plugin_module.h).
#include "app/app.h"
#include "app/plugins/plugin_module.h"

namespace qrl {

void App::LoadPlugins() { plugins->Load(*this); }
void App::ReloadPlugin(const std::filesystem::path& file) { plugins->ReloadFile(*this, file); }

}  // namespace qrl
