#pragma once

namespace qrl {

class App;

// The "AI assistant" window: the log, the input, Ask and Stop (while shown).
void DrawAiAssistantWindow(App& app);
// The "AI assistants" set-up window: accounts, keys, models, test, access.
void DrawAiSetupWindow(App& app);

}  // namespace qrl
