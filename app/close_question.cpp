// The question asked before the program closes.
#include "app/app.h"

namespace qrl {

bool App::AskSaveAll() {
  std::vector<Session*> open;
  for (const auto& session : sessions) open.push_back(session.get());
  for (Session* session : open)
    if (!AskSaveChanges(session)) return false;
  return true;
}

}  // namespace qrl
