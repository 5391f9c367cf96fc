// The MCP server's JSON-RPC handling on any text, with the shared picture
// commands over a small picture. Every answer is empty (a notification) or
// JSON: one reply, or a batch of them, each "jsonrpc":"2.0" with either a
// result or an error; and the picture stays sound whatever is called.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"
#include "commands/document_commands.h"
#include "document/document.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"
#include "fuzz/fuzz_support.h"
#include "online/mcp/server.h"

namespace {

using namespace qrl;

void CheckReply(const json::Value& reply, const std::string& text) {
  if (reply.type != json::Type::Object) fuzz::Fail("a reply is an object", text);
  if (reply.GetString("jsonrpc", "") != "2.0") fuzz::Fail("a reply says jsonrpc 2.0", text);
  if ((reply.Find("result") != nullptr) == (reply.Find("error") != nullptr))
    fuzz::Fail("a reply has a result or an error", text);
  if (const json::Value* error = reply.Find("error"))
    if (error->GetString("message", "").empty()) fuzz::Fail("an error has a message", text);
}

}  // namespace

QRL_FUZZ_TARGET(mcp_jsonrpc_fuzz) {
  std::unique_ptr<Document> picture = qrl::testing::BlankPicture(12, 10, 16);
  UndoStack undo;
  cmd::Registry registry;
  cmd::AddDocumentCommands(registry, cmd::DocAccess{[&] { return picture.get(); }, [&] { return &undo; },
                                                    [] { return nullptr; }, {}, {}});
  int open = 0;
  mcp::Server server(
      &registry, [] { return mcp::Access::EditPictures; }, [&]() -> const Document* { return picture.get(); },
      [&](const std::string& label) {
        undo.BeginGroup(label);
        ++open;
      },
      [&] {
        undo.EndGroup();
        --open;
        return mcp::Server::StepEnd{};
      },
      [](const std::string&, const std::string&, bool, const std::string&) {});
  const std::string answer = server.Handle(std::string_view(reinterpret_cast<const char*>(data), size));
  if (open != 0) fuzz::Fail("every step begun is ended");
  if (!answer.empty()) {
    json::Value reply;
    std::string error;
    if (!json::Parse(answer, reply, &error)) fuzz::Fail("an answer is JSON", answer + "\n" + error);
    if (reply.type == json::Type::Array) {
      if (reply.items.empty()) fuzz::Fail("a batch answer holds replies", answer);
      for (const json::Value& one : reply.items) CheckReply(one, answer);
    } else {
      CheckReply(reply, answer);
    }
  }
  if (const std::string problem = fuzz::DocumentProblem(*picture, Document::kMaxSide); !problem.empty())
    fuzz::Fail("the picture stays sound", problem);
  return 0;
}
