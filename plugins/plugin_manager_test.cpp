// The plugin manager: folders and manifests, broken plugins each failing
// alone, commands made of menu items and filters, panels, the example
// plugins and the new-plugin template.
#include "plugins/plugin_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "document/selection.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"
#include "plugins/example_plugins.h"
#include "plugins/plugin_ui.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;
using Plugin = PluginManager::Plugin;

// Gives a test its own empty folder under the system's temporary folder. The process id in the
// path keeps test runs going on at the same time apart. Within one process the same name gives the
// same path, and a second call wipes what the first one left, so folders needed together must have
// different names, as "order" and "outside" do.
fs::path Scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("qrl-plugins-" + std::to_string(::getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Creates the parent folders first, because opening a stream doesn't make them. The stream is a
// temporary that closes at the end of the statement, so the text is on disk before the next line
// reads the folder. An existing file is replaced, which the reload test uses to edit a plugin.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A plugin folder with a manifest (none when empty) and a main file.
void MakePlugin(const fs::path& root, const std::string& folder, const std::string& manifest, const std::string& main) {
  // An empty string means no plugin.json at all, which isn't the same case as a file holding "{}".
  // The main file is written even when its text is empty.
  if (!manifest.empty()) Write(root / folder / "plugin.json", manifest);
  Write(root / folder / "main.luau", main);
}

// Records what a panel drew; answers presses for buttons with the labels in `press`.
struct FakeUi : PluginUi {
  // One string per widget, in the order drawn, so a test can compare a whole frame with a single
  // list.
  std::vector<std::string> calls;
  std::set<std::string> press;
  void Text(const std::string& text) override { calls.push_back("text " + text); }
  bool Button(const std::string& label) override {
    // The press is recorded whether or not it is answered, so a button shows up in calls even when
    // its label isn't in press.
    calls.push_back("button " + label);
    return press.count(label) > 0;
  }
  // Like the other value widgets here, it returns false and leaves the referenced value alone,
  // which stands for a user who changed nothing.
  bool Checkbox(const std::string& label, bool&) override {
    calls.push_back("checkbox " + label);
    return false;
  }
  bool Slider(const std::string& label, double& value, double, double, bool integer) override {
    // The integer flag only changes the recorded word. The value is written as it arrives, before
    // any rounding: a slider_int given 2.5 is recorded as "slider_int n 2.5".
    calls.push_back((integer ? "slider_int " : "slider ") + label + " " + ShortNumberText(value));
    return false;
  }
  bool Colour(const std::string& label, int32_t& index) override {
    calls.push_back("colour " + label + " " + std::to_string(index));
    return false;
  }
  bool Choice(const std::string& label, int32_t& index, const std::vector<std::string>& choices) override {
    // Recorded as index/count, with the index starting at 0: the first of two choices is "0/2",
    // although the script sees that choice as 1.
    calls.push_back("choice " + label + " " + std::to_string(index) + "/" + std::to_string(choices.size()));
    return false;
  }
  bool Input(const std::string& label, std::string& value) override {
    calls.push_back("input " + label + " " + value);
    return false;
  }
  void Separator() override { calls.push_back("separator"); }
  void SameLine() override { calls.push_back("same_line"); }
};

// A whole plugin setup for one test: registry, document, undo, selection, engine and manager over
// a scratch folder. The host and manager callbacks capture this, so the fixture has to stay where
// it was built. The order of the fields matters too, because registration is built from registry,
// and engine and manager are built from what stands above them.
struct Fixture {
  std::string out;
  // Filled by the manager's callbacks: reports gets the messages without their bool, steps gets
  // "begin <label>" and "end" so a test can see that undo steps come in pairs.
  std::vector<std::string> reports, steps;
  cmd::Registry registry;
  RegistryRegistration registration{registry};
  // Null until a test opens a picture, and that is how the "There's no picture open." case is
  // reached.
  std::unique_ptr<Document> doc;
  UndoStack undo;
  Selection selection;
  std::unique_ptr<ScriptEngine> engine;
  std::shared_ptr<PluginManager> manager;
  fs::path root;

  // memory is the engine's limit in bytes; only the out of memory test passes its own, to reach
  // the limit quickly.
  explicit Fixture(const std::string& name, size_t memory = ScriptEngine::kDefaultMemoryLimit) : root(Scratch(name)) {
    // A command that belongs to no plugin. It has to survive when plugins are unloaded, so a
    // registry with everything unloaded holds exactly one command.
    registry.Add(cmd::MakeCommand("test.ping", "Ping", "Answers.", {},
                                  [](const cmd::Args&) { return cmd::Result::Ok("pong"); }));
    ScriptEngine::Host host;
    host.registry = &registry;
    // Each printed line gets its newline here, so expected output in the tests ends in "\n".
    host.print = [this](const std::string& line) { out += line + "\n"; };
    // Looks doc up at each call instead of keeping a pointer, so a test can set or replace the
    // picture after the fixture is built.
    host.activeDocument = [this] { return doc.get(); };
    host.undoStack = [this] { return &undo; };
    host.selection = [this] { return &selection; };
    engine = std::make_unique<ScriptEngine>(host, memory);
    manager = std::make_shared<PluginManager>(
        *engine, registration, [this](const std::string& label) { steps.push_back("begin " + label); },
        [this] { steps.push_back("end"); }, [this](const std::string& text, bool) { reports.push_back(text); });
  }
  ~Fixture() {
    // The manager was given references to the engine and the registration, and callbacks that
    // write to the fields above, so it is let go while all of these still exist. The folder goes
    // last. Because this is a destructor, it also runs when an ASSERT leaves the test early.
    manager.reset();
    fs::remove_all(root);
  }
  // off holds plugin ids, not folder names: the folder "b-tool" is turned off as "b_tool".
  void Read(const std::set<std::string>& off = {}) { manager->ReadFolder(root, off); }
  Plugin& Get(const std::string& id) {
    Plugin* p = manager->Find(id);
    EXPECT_NE(p, nullptr) << id;
    static Plugin none;
    return p ? *p : none;
  }
  cmd::Result Run(const std::string& line) { return registry.RunLine(line); }
  // Keeps the manager's order and any repeated ids, since both are things the tests check.
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const auto& p : manager->Plugins()) ids.push_back(p->id);
    return ids;
  }
};

// Letters become lower case, each run of other characters becomes one underscore, and none is left
// at the ends: "  2 Bit  " gives "2_bit". The bytes of a letter outside ASCII count as other
// characters, so the accented first letter of the third case vanishes. When nothing is left, the
// id is "plugin".
TEST(PluginIds, FoldersAndLabelsBecomeIds) {
  const std::pair<const char*, const char*> cases[] = {
      {"My Tool!", "my_tool"}, {"  2 Bit  ", "2_bit"}, {"\xC3\x89toile", "toile"}, {"!!!", "plugin"},
      {"", "plugin"},          {"a__b", "a_b"},        {"Scatter stars", "scatter_stars"}};
  for (const auto& [text, id] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(PluginId(text), id);
  }
  // Folder names follow the same pattern with hyphens, and fall back to "my-plugin" when no usable
  // character remains.
  EXPECT_EQ(PluginFolderName("My Plugin!"), "my-plugin");
  EXPECT_EQ(PluginFolderName("  Retro  FX 2"), "retro-fx-2");
  EXPECT_EQ(PluginFolderName("\xE2\x98\x85"), "my-plugin");
  EXPECT_EQ(ShortNumberText(0.25), "0.25");
  EXPECT_EQ(ShortNumberText(16), "16");
  EXPECT_EQ(ShortNumberText(1e20), "1e+20");
  // Empty pieces between commas are dropped, but spaces are kept: " star_tools" is a different
  // entry from "star_tools" and wouldn't turn that plugin off.
  EXPECT_EQ(ParsePluginsOff(",,star_tools,,layer_tools,"), (std::set<std::string>{"star_tools", "layer_tools"}));
  EXPECT_EQ(ParsePluginsOff(" star_tools"), (std::set<std::string>{" star_tools"}));
}

TEST(PluginFolder, ListsRealFoldersInCodeOrderWithUniqueIds) {
  Fixture f("order");
  f.Read();
  EXPECT_TRUE(f.manager->Plugins().empty());  // the folder is empty
  // No manifest and an empty main file are enough for a plugin; its id comes from the folder name.
  MakePlugin(f.root, "b-tool", "", "");
  // Here main points into a subfolder, so the empty main.luau beside the manifest isn't the one
  // that runs.
  MakePlugin(f.root, "A Tool", R"({"name": 5, "main": "src/start.luau", "version": "1.0"})", "");
  Write(f.root / "A Tool" / "src" / "start.luau", "plugin.menu{ label = 'Hello', run = function() end }");
  MakePlugin(f.root, "a_tool", "", "plugin.on('frame', function() end)");  // the same id as 'A Tool': never loads
  fs::create_directories(f.root / "empty");  // neither file: no plugin
  Write(f.root / "loose.luau", "");           // files in the plugins folder are no plugins
  // A link to a folder outside is never taken, whatever it holds.
  fs::path outside = Scratch("outside");
  MakePlugin(outside, "evil", "", "plugin.menu{ label = 'Evil', run = function() end }");
  fs::create_directory_symlink(outside / "evil", f.root / "linked");
  // In code order capitals come before small letters, so "A Tool" is taken before "a_tool" and
  // gets the id they share.
  f.Read({"b_tool"});

  // The second folder with an id is listed, with the reason it doesn't load.
  EXPECT_EQ(f.Ids(), (std::vector<std::string>{"a_tool", "a_tool", "b_tool"}));
  Plugin& second = *f.manager->Plugins()[1];
  EXPECT_EQ(second.folder.filename(), "a_tool");
  EXPECT_FALSE(second.loaded);
  EXPECT_EQ(second.error, "another plugin has the id \"a_tool\".");
  // Turning it on again, or off, leaves the first one alone.
  EXPECT_FALSE(f.manager->RunMain(second));
  EXPECT_EQ(second.error, "another plugin has the id \"a_tool\".");
  f.manager->Unload(second);
  // Only the main file of the second folder registers a frame handler, so having none proves that
  // it never ran, not even through RunMain above.
  EXPECT_FALSE(f.engine->HasHandlers("frame"));
  Plugin& a = f.Get("a_tool");
  EXPECT_EQ(a.name, "A Tool");  // a name that isn't a string counts as missing
  EXPECT_EQ(a.version, "1.0");
  EXPECT_TRUE(a.loaded) << a.error;
  // The command is looked up after Unload(second): had the unloading gone by id alone, the first
  // plugin would have lost it.
  EXPECT_NE(f.registry.Find("plugin.a_tool_hello"), nullptr);
  Plugin& b = f.Get("b_tool");
  // A plugin that is turned off is still listed and has no error, which sets it apart from one
  // that failed.
  EXPECT_FALSE(b.enabled);
  EXPECT_FALSE(b.loaded);
  EXPECT_EQ(b.error, "");
  // The name the command would have had if the link had been followed: the link's own name and
  // then the label.
  EXPECT_EQ(f.registry.Find("plugin.linked_evil"), nullptr);
  // This folder lies beside the fixture's root and not inside it, so the fixture's destructor
  // doesn't remove it.
  fs::remove_all(outside);

  // A plugins folder that doesn't exist gives an empty list.
  f.manager->ReadFolder(f.root / "missing", {});
  EXPECT_TRUE(f.manager->Plugins().empty());
  // Reading another folder also takes away the commands of the plugins read before.
  EXPECT_EQ(f.registry.Find("plugin.a_tool_hello"), nullptr);
}

// Each broken plugin shows its state and message; the good one beside them
// keeps working.
TEST(PluginFolder, BrokenPluginsFailAloneWhileTheOthersWork) {
  Fixture f("broken");
  // The global is set while main runs and read later from the menu item. It comes back as 1 only
  // if no other plugin's "secret" reaches this one.
  MakePlugin(f.root, "good", R"({"name": "Good"})",
             "secret = 1\nplugin.menu{ label = 'Ping', run = function() print('secret ' .. tostring(secret)) end }");
  MakePlugin(f.root, "not-json", "{ name: 'x' ", "");
  MakePlugin(f.root, "not-object", "[1, 2]", "");
  MakePlugin(f.root, "no-label", "{}", "plugin.menu{ run = function() end }");
  MakePlugin(f.root, "no-run", "{}", "plugin.menu{ label = 'x' }");
  MakePlugin(f.root, "bad-type", "{}",
             "plugin.filter{ name = 'f', apply = function() end, settings = { { name = 'n', type = 'Colour' } } }");
  MakePlugin(f.root, "no-parse", "{}", "plugin.menu{ label = \n");
  MakePlugin(f.root, "missing-main", R"({"main": "other.luau"})", "");
  MakePlugin(f.root, "escape", R"({"main": "../good/main.luau"})", "");
  MakePlugin(f.root, "rooted", R"({"main": "/etc/passwd"})", "");
  // After JSON unescaping this is C:\tools\x.luau. A path with a drive is refused on every
  // platform, even where it would be an ordinary file name.
  MakePlugin(f.root, "drive", R"({"main": "C:\\tools\\x.luau"})", "");
  MakePlugin(f.root, "empty-main", R"({"main": ""})", "");
  MakePlugin(f.root, "true-label", "{}", "plugin.menu{ label = true, run = function() end }");
  // A pipe in place of the manifest is never waited on: the plugin keeps its defaults.
  MakePlugin(f.root, "pipe", "", "plugin.menu{ label = 'Piped', run = function() end }");
  // Opening a pipe for reading normally waits for a writer, and there is none, so a manager that
  // simply opened it would hang the test. MakePlugin got an empty manifest above so that the name
  // is still free.
  ASSERT_EQ(::mkfifo((f.root / "pipe" / "plugin.json").c_str(), 0600), 0);
  MakePlugin(f.root, "taken", "{}", "plugin.menu{ label = 'Ping', run = function() end }");
  // A manifest over the size limit is named as the reason, not passed over.
  MakePlugin(f.root, "huge-manifest", "", "plugin.menu{ label = 'Huge', run = function() end }");
  {
    // The inner block closes the stream before the folder is read.
    std::ofstream big(f.root / "huge-manifest" / "plugin.json", std::ios::binary);
    big << "{\"name\": \"Huge\"}";
    // The seek goes to byte 16,777,217 and one more byte is written there, which makes the file
    // 16,777,218 bytes, two over 16 MB. It opens with a complete JSON object, so the size alone
    // has to be what refuses it.
    big.seekp((std::streamoff(16) << 20) + 1);
    big << ' ';
  }
  MakePlugin(f.root, "globals", "{}", "secret = 2\nplugin.menu{ label = 'Set', run = function() secret = 3 end }\n");
  // The library tables are shared and read-only. If this assignment worked, string.len would be
  // gone for the other plugins too.
  MakePlugin(f.root, "shared", "{}", "string.len = nil\n");
  MakePlugin(f.root, "io", "{}", "io.open('/tmp/qrl-plugin-io', 'w')\n");
  MakePlugin(f.root, "exec", "{}", "os.execute('touch /tmp/qrl-plugin-exec')\n");
  MakePlugin(f.root, "require", "{}", "require('os')\n");
  MakePlugin(f.root, "load", "{}", "load('return 1')()\n");
  // The menu item is declared before the error, so the checks below can see whether a failed run
  // takes its earlier declarations back.
  MakePlugin(f.root, "half", "{}", "plugin.menu{ label = 'One', run = function() end }\nerror('half way')\n");

  const auto start = std::chrono::steady_clock::now();
  MakePlugin(f.root, "forever", "{}", "while true do end\n");
  f.Read();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A generous bound: it only has to tell a stopped endless loop from one that holds up the whole
  // reading.
  EXPECT_LT(seconds, 60);

  const struct {
    const char* id;
    const char* error;  // the start of the error text; empty: loaded
  } cases[] = {
      {"good", ""},
      {"not_json", "plugin.json isn't valid JSON: "},
      {"not_object", "plugin.json isn't valid JSON: ."},
      {"no_label", "no_label/main.luau:1: plugin.menu needs label = \"...\"."},
      {"no_run", "no_run/main.luau:1: plugin.menu needs run = function(...) ... end."},
      {"bad_type", "bad_type/main.luau:1: plugin.filter: setting n's type should be number, int, bool, colour or "
                   "choice (not Colour)."},
      {"no_parse", "no_parse/main.luau:"},
      {"missing_main", "other.luau couldn't be read."},
      {"escape", "main should be a file in the plugin's folder."},
      {"rooted", "main should be a file in the plugin's folder."},
      {"drive", "main should be a file in the plugin's folder."},
      {"pipe", ""},
      {"empty_main", " couldn't be read."},
      {"true_label", "true_label/main.luau:1: plugin.menu needs label = \"...\"."},
      {"taken", ""},
      {"huge_manifest", "plugin.json is larger than 16 MB, so it wasn't read."},
      {"globals", ""},
      {"shared", "shared/main.luau:1: attempt to modify a readonly table"},
      {"io", "io/main.luau:1:"},
      {"exec", "exec/main.luau:1:"},
      {"require", "require/main.luau:1:"},
      {"load", "load/main.luau:1:"},
      {"half", "half/main.luau:2: half way"},
      {"forever", "the script took too long and was stopped."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Plugin& p = f.Get(c.id);
    // An empty expected text has the terminating zero as its first character, which stands for
    // "should load".
    EXPECT_EQ(p.loaded, c.error[0] == 0) << p.error;
    // Only the start is compared, as the rest may be the wording of a parser or the engine. An
    // empty text matches whatever is there, so for plugins that load the check above does the
    // work.
    EXPECT_EQ(p.error.substr(0, std::string(c.error).size()), c.error) << p.error;
    if (!p.loaded) { EXPECT_TRUE(p.menuItems.empty()); }
  }
  // The text must not stop right after "isn't valid JSON: "; something has to follow the colon.
  EXPECT_NE(f.Get("not_json").error.back(), ' ');
  // An error message wouldn't prove that the calls had no effect, so the files they would have
  // made are looked for.
  EXPECT_FALSE(fs::exists("/tmp/qrl-plugin-io"));
  EXPECT_FALSE(fs::exists("/tmp/qrl-plugin-exec"));
  // The failed run left no command; a taken name gets the next free one.
  EXPECT_EQ(f.registry.Find("plugin.half_one"), nullptr);
  ASSERT_NE(f.registry.Find("plugin.good_ping"), nullptr);
  // The plugin's id is part of the command's name, so the label Ping in two plugins gives
  // good_ping and taken_ping, and no number is needed.
  EXPECT_EQ(f.Get("taken").menuItems[0].command, "plugin.taken_ping");
  // Another plugin's globals are out of reach: the good one still sees its own.
  EXPECT_TRUE(f.Run("plugin.globals_set").ok);
  EXPECT_TRUE(f.Run("plugin.good_ping").ok);
  EXPECT_EQ(f.out, "secret 1\n");
  // Only failed runs of main are reported, each naming its plugin.
  bool reported = false;
  for (const std::string& r : f.reports) reported |= r.rfind("Half: ", 0) == 0 || r.rfind("half: ", 0) == 0;
  EXPECT_TRUE(reported);
}

TEST(PluginFolder, AThousandPluginsLoadAndUnload) {
  Fixture f("thousand");
  // Each plugin prints its own number, so running one shows that its command leads to its own
  // function and not to a neighbour's.
  for (int i = 0; i < 1000; ++i) {
    MakePlugin(f.root, "p" + std::to_string(i), "",
               "plugin.menu{ label = 'Go', run = function() print('" + std::to_string(i) + "') end }");
  }
  f.Read();
  ASSERT_EQ(f.manager->Plugins().size(), 1000u);
  for (const auto& p : f.manager->Plugins()) EXPECT_TRUE(p->loaded) << p->id << ": " << p->error;
  EXPECT_TRUE(f.Run("plugin.p999_go").ok);
  EXPECT_EQ(f.out, "999\n");
  f.manager->ReadFolder(f.root / "gone", {});
  EXPECT_EQ(f.registry.Find("plugin.p999_go"), nullptr);
  // What remains is test.ping, so all the plugin commands were taken out.
  EXPECT_EQ(f.registry.commands.size(), 1u);
}

TEST(PluginCommands, MenuItemsAndFiltersBecomeCommands) {
  Fixture f("commands");
  // The ids "a" and "a_b" are chosen so that id and label run together into the same command name,
  // "plugin.a_b_x".
  MakePlugin(f.root, "a", R"({"name": "A"})", "plugin.menu{ label = 'b x', run = function() print('a') end }");
  MakePlugin(f.root, "a b", R"({"name": "AB"})",
             "plugin.menu{ label = 'x', help = 'Does x.', run = function() print('ab') end }\n"
             "plugin.menu{ label = 5, run = function() qrl.stop() end }\n"
             "plugin.on('stop', function() print('stopping') end)\n"
             "plugin.filter{ name = 'Mix', apply = function(px, w, h, s, info)\n"
             "  print(s.level, s.amount, s.on, s.tint, s.mode, info.truecolour, info.colours, info.bytes, w, h)\n"
             "  buffer.writeu8(px, 0, s.tint)\n"
             "end, settings = {\n"
             "  { name = 'level', type = 'int', min = 1, max = 9, default = 3 },\n"
             "  { name = 'amount', default = 0.25, help = 'How much.' },\n"
             "  { name = 'on', type = 'bool', default = 7 },\n"
             "  { name = 'tint', type = 'colour', default = 16 },\n"
             "  { name = 'mode', type = 'choice', choices = { 'Hard', 'Soft', 'Soft' }, default = 'Soft' },\n"
             "} }\n");
  f.Read();
  ASSERT_TRUE(f.Get("a_b").loaded) << f.Get("a_b").error;
  // 'a' + 'b x' and 'a_b' + 'x' make one name: the second gets "_2".
  EXPECT_EQ(f.Get("a").menuItems[0].command, "plugin.a_b_x");
  EXPECT_EQ(f.Get("a_b").menuItems[0].command, "plugin.a_b_x_2");
  EXPECT_EQ(f.registry.Find("plugin.a_b_x")->help, "From the plugin A.");
  // A declared help text comes first and the plugin's name follows in brackets; without one, only
  // the plugin's name is given, as in the line above.
  EXPECT_EQ(f.registry.Find("plugin.a_b_x_2")->help, "Does x. (From the plugin AB.)");
  // A number is accepted as a label and turned into text, whereas label = true is refused in the
  // broken plugins test.
  EXPECT_EQ(f.Get("a_b").menuItems[1].label, "5");

  const cmd::Command* mix = f.registry.Find("plugin.a_b_mix");
  ASSERT_NE(mix, nullptr);
  EXPECT_EQ(mix->help, "A filter (From the plugin AB.)");
  ASSERT_EQ(mix->params.size(), 5u);
  // Settings become parameters in the order they were declared, so the numbers below follow the
  // settings list in the script.
  EXPECT_EQ(mix->params[0].type, cmd::ParamType::WholeNumber);
  EXPECT_EQ(mix->params[0].default_value, "3");
  EXPECT_EQ(mix->params[1].default_value, "0.25");
  EXPECT_EQ(mix->params[1].help, "amount: How much.");
  // The declared default is 7; for a bool any such number reads as true.
  EXPECT_EQ(mix->params[2].default_value, "true");
  EXPECT_EQ(mix->params[3].default_value, "16");
  // A colour setting without its own max goes up to 255, the largest index a one-byte pixel can
  // hold.
  EXPECT_EQ(mix->params[3].max, 255);
  EXPECT_EQ(mix->params[4].default_value, "Soft");
  EXPECT_EQ(f.Get("a_b").filters[0].settings[4].value, 2);  // the last equal choice

  EXPECT_EQ(f.Run("plugin.a_b_mix").message, "There's no picture open.");
  f.doc = testing::PalettePicture(4, 2, {{0, 0, 0}, {255, 255, 255}});
  f.out.clear();
  // The choice is matched without regard to case, and the script gets the declared spelling: SOFT
  // arrives as "Soft". Settings left out, here amount and on, keep their defaults.
  cmd::Result r = f.Run("plugin.a_b_mix level=4 mode=SOFT tint=1");
  ASSERT_TRUE(r.ok) << r.message;
  // In the order printed: the five settings, then not true colour, 2 colours, 1 byte per pixel,
  // width 4 and height 2.
  EXPECT_EQ(f.out, "4\t0.25\ttrue\t1\tSoft\tfalse\t2\t1\t4\t2\n");
  std::vector<uint8_t> bytes;
  ActiveLayerBytes(*f.doc, bytes);
  // The script wrote tint, here 1, into byte 0 of its buffer, and that byte has reached the layer.
  EXPECT_EQ(bytes[0], 1);
  ASSERT_FALSE(f.undo.UndoList().empty());
  EXPECT_EQ(f.undo.UndoList().back().label, "Plugin filter: Mix");
  // The filter opened and closed exactly one step.
  EXPECT_EQ(f.steps, (std::vector<std::string>{"begin Plugin filter: Mix", "end"}));

  // Unloading runs the stop handlers and takes the commands away; a handler
  // kept elsewhere answers that the plugin isn't loaded.
  cmd::Command kept = *f.registry.Find("plugin.a_b_x_2");
  f.out.clear();
  f.manager->Unload(f.Get("a_b"));
  EXPECT_EQ(f.out, "stopping\n");
  EXPECT_EQ(f.registry.Find("plugin.a_b_x_2"), nullptr);
  EXPECT_EQ(kept.handler(cmd::Args()).message, "The plugin isn't loaded.");
  f.manager->Unload(f.Get("a_b"));  // again: nothing to do
  // This command belongs to the plugin A. It shares the start of its name with the unloaded
  // plugin's commands and must not be taken away with them.
  EXPECT_TRUE(f.Run("plugin.a_b_x").ok);
}

// How declarations read their fields: each case one filter setting (or
// panel) and what it became.
TEST(PluginTables, FieldsAndSettingsReadAsDeclared) {
  // Types show as numbers: 0 number, 2 bool, 3 colour, 4 choice. Defaults are brought into range
  // with max having the last word, so min 10, max 5 and default 7 give 5. Lists end at the first
  // nil: 'a', nil, 'c' is one choice. A choice's default must match the text exactly, so 'B' or
  // the number 2 falls back to index 0, while a repeated text takes the last match.
  const struct {
    const char* settings;  // the Luau list given as settings
    const char* expected;  // name type min max value choices, one setting a line
  } cases[] = {
      {"{ { name = 'n', type = 'bool', default = true } }", "n 2 0 1 1 \n"},
      {"{ { name = 'n', type = 'bool', default = 7 } }", "n 2 0 1 7 \n"},
      {"{ { name = 'n', min = 10, max = 5, default = 7 } }", "n 0 10 5 5 \n"},
      {"{ { name = 'n', type = 'colour' } }", "n 3 0 255 0 \n"},
      {"{ { name = 'n', type = 'color', min = '4' } }", "n 3 4 255 4 \n"},
      {"{ { name = 'k', type = 'choice', choices = { 'a', 'b', 'b' }, default = 'b' } }", "k 4 0 2 2 a,b,b,\n"},
      {"{ { name = 'k', type = 'choice', choices = { 'a', 'b', 'b' }, default = 'B' } }", "k 4 0 2 0 a,b,b,\n"},
      {"{ { name = 'k', type = 'choice', choices = { 'a', nil, 'c' } } }", "k 4 0 0 0 a,\n"},
      {"{ { name = 'k', type = 'choice', choices = { 'x', 'y' }, default = 2 } }", "k 4 0 1 0 x,y,\n"},
      {"{ { name = 'a' }, nil, { name = 'c' } }", "a 0 0 100 0 \n"},
      {"'not a list'", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    // A new fixture for each case; the one before is destroyed at the end of its pass, so the same
    // folder name can be used again.
    Fixture f("settings");
    // The settings text is pasted into the filter's table, and the two panels and the renaming are
    // the same in every case.
    MakePlugin(f.root, "s", "{}",
               std::string("plugin.filter{ name = 'F', apply = function() end, settings = ") + c.settings + " }\n"
               "plugin.panel{ open = 'no', draw = print }\nplugin.panel{ open = false, draw = print }\n"
               "plugin.name = 'Renamed'\n");
    f.Read();
    PluginManager::Plugin& p = f.Get("s");
    // Stops the case here if the plugin didn't load, since filters[0] and the panels below would
    // then not exist.
    ASSERT_TRUE(p.loaded) << p.error;
    std::string got;
    for (const PluginManager::Setting& s : p.filters[0].settings) {
      got += s.name + " " + std::to_string(int(s.type)) + " " + ShortNumberText(s.min) + " " + ShortNumberText(s.max) +
             " " + ShortNumberText(s.value) + " ";
      for (const std::string& choice : s.choices) got += choice + ",";
      got += "\n";
    }
    EXPECT_EQ(got, c.expected);
    // 'no' is a string and not a false value, so the panel keeps its default and starts open.
    EXPECT_TRUE(p.panels[0].open);
    EXPECT_FALSE(p.panels[1].open);
    EXPECT_EQ(p.name, "s");  // the plugin table is the plugin's to change, not its record
  }
}

// A reload rereads the manifest; one that no longer parses keeps what was read.
// Running out of memory anywhere in a plugin's code, while it loads or
// later, is the engine's sentence and the plugin failing alone; the ones
// after it load, and a second reading of the folder does the same.
TEST(PluginFolder, RunningOutOfMemoryFailsThePluginAlone) {
  // 32 MB instead of the default, so that the scripts reach the limit soon.
  Fixture f("memory", size_t(32) << 20);
  // Each string is made different by its counter and stays referenced from t, so the collector
  // can't free anything. At about 1 KB each, some 32 thousand of them fill the limit.
  const std::string hog = "local t = {} local i = 0 while true do i += 1 t[i] = string.rep('x', 1000) .. i end";
  MakePlugin(f.root, "a_loop", "{}", hog);
  // The string doubles on each round, so this fails on one large request where the loop above
  // fails on many small ones.
  MakePlugin(f.root, "b_string", "{}", "local s = 'x' while true do s ..= s end");
  MakePlugin(f.root, "c_table", "{}", "local t = table.create(1e8, true)");
  // 2 ^ 29 bytes is 512 MB, refused in a single request.
  MakePlugin(f.root, "d_buffer", "{}", "local b = buffer.create(2 ^ 29)");
  // The call sits inside a table constructor, so it isn't a tail call and each level keeps its
  // stack frame.
  MakePlugin(f.root, "e_deep", "{}", "local function f(n) return {f(n + 1)} end f(1)");
  // The greedy code is inside functions, so this plugin loads and only runs out when its command
  // or its panel runs.
  MakePlugin(f.root, "f_later", "{}",
             "plugin.menu{ label = 'Hog', run = function() " + hog + " end }\n"
             "plugin.panel{ title = 'Hog', draw = function(ui) " + hog + " end }\n");
  MakePlugin(f.root, "g_fine", "{}", "plugin.menu{ label = 'Ping', run = function() print('pong') end }");
  // The second round uses the same engine, so it passes only if the memory taken in the first
  // round can be used again.
  for (int reading = 0; reading < 2; ++reading) {
    SCOPED_TRACE(reading);
    f.Read();
    for (const char* id : {"a_loop", "b_string", "c_table", "d_buffer"}) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(f.Get(id).loaded);
      EXPECT_NE(f.Get(id).error.find("not enough memory"), std::string::npos) << f.Get(id).error;
    }
    EXPECT_FALSE(f.Get("e_deep").loaded);
    // Either the depth of calls or the memory may run out first, so any message is accepted.
    EXPECT_NE(f.Get("e_deep").error, "");
    ASSERT_TRUE(f.Get("f_later").loaded) << f.Get("f_later").error;
    const cmd::Result r = f.Run("plugin.f_later_hog");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("not enough memory"), std::string::npos) << r.message;
    FakeUi ui;
    f.manager->DrawPanel(f.Get("f_later"), 0, ui);
    EXPECT_NE(f.Get("f_later").panels[0].error.find("not enough memory"), std::string::npos);
    // Without this the second reading would compare against the output of both.
    f.out.clear();
    EXPECT_TRUE(f.Run("plugin.g_fine_ping").ok);
    EXPECT_EQ(f.out, "pong\n");
  }
}

TEST(PluginFolder, ReloadRereadsTheManifestAndMain) {
  Fixture f("reload");
  MakePlugin(f.root, "r", R"({"name": "First", "version": "1"})", "plugin.menu{ label = 'A', run = print }");
  f.Read();
  PluginManager::Plugin& p = f.Get("r");
  ASSERT_TRUE(p.loaded);
  Write(f.root / "r" / "plugin.json", "not json");
  Write(f.root / "r" / "main.luau", "plugin.menu{ label = 'B', run = print }");
  EXPECT_TRUE(f.manager->Reload(p));
  // The new manifest doesn't parse, yet the reload succeeds with an empty error, because main.luau
  // is run all the same.
  EXPECT_EQ(p.name, "First");
  EXPECT_EQ(p.version, "1");
  EXPECT_EQ(p.error, "");
  // The reload took the old commands away before the new main declared its own.
  EXPECT_EQ(f.registry.Find("plugin.r_a"), nullptr);
  EXPECT_NE(f.registry.Find("plugin.r_b"), nullptr);
  Write(f.root / "r" / "plugin.json", R"({"name": "Second"})");
  Write(f.root / "r" / "main.luau", "error('no')");
  EXPECT_FALSE(f.manager->Reload(p));
  // The manifest is taken over before main runs, so the new name stays although main then fails.
  // The version it leaves out becomes empty instead of keeping the "1" from before.
  EXPECT_EQ(p.name, "Second");
  EXPECT_EQ(p.version, "");
  EXPECT_EQ(p.error, "r/main.luau:1: no");
  // A failed reload doesn't bring back the commands of the load before it.
  EXPECT_EQ(f.registry.Find("plugin.r_b"), nullptr);
}

TEST(PluginCommands, FilterResultsAndFailures) {
  Fixture f("filters");
  // The first filter edits the buffer it was given and returns 5. That isn't a buffer, so the
  // edited pixels are the result. The second returns a buffer of its own, which replaces them.
  MakePlugin(f.root, "f", "{}",
             "plugin.filter{ name = 'In place', apply = function(px) buffer.writeu8(px, 1, 9) return 5 end }\n"
             "plugin.filter{ name = 'New', apply = function(px, w, h) local b = buffer.create(w * h)\n"
             "  buffer.fill(b, 0, 7) return b end }\n"
             "plugin.filter{ name = 'Short', apply = function(px, w, h) return buffer.create(w * h - 1) end }\n"
             "plugin.filter{ name = 'Fails', apply = function() error('no thanks') end }\n"
             "plugin.filter{ name = 'Slow', apply = function() while true do end end }\n");
  f.Read();
  ASSERT_TRUE(f.Get("f").loaded) << f.Get("f").error;
  Plugin& p = f.Get("f");
  // A picture of 2 by 2 pixels with one byte each, so a filter has to give back 4 bytes.
  const std::vector<uint8_t> in = {1, 2, 3, 4};
  const struct {
    size_t filter;
    bool ok;
    std::vector<uint8_t> out;
    const char* message;
  } cases[] = {
      {0, true, {1, 9, 3, 4}, ""},
      {1, true, {7, 7, 7, 7}, ""},
      {2, false, {}, "Short: the filter gave back 3 bytes, not 4."},
      {3, false, {}, "Fails: f/main.luau:5: no thanks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    std::vector<uint8_t> out;
    // The empty list of settings is fine here because these filters declare none. The last values
    // say palette picture, 16 colours.
    cmd::Result r = f.manager->RunFilter(p, c.filter, {}, in, 2, 2, false, 16, out);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    // For a failure the contents of out aren't looked at.
    if (c.ok) { EXPECT_EQ(out, c.out); }
  }
  std::vector<uint8_t> unused;
  // A filter number past the end is answered like an unloaded plugin, not looked up.
  EXPECT_EQ(f.manager->RunFilter(p, 9, {}, in, 2, 2, false, 16, unused).message, "The plugin isn't loaded.");
  // A filter that fails leaves the layer as it was.
  f.doc = testing::PalettePicture(2, 2, {{0, 0, 0}, {255, 255, 255}});
  EXPECT_FALSE(f.Run("plugin.f_fails").ok);
  // No undo step is left for a filter that failed.
  EXPECT_TRUE(f.undo.UndoList().empty());
}

TEST(PluginPanels, ADrawThatFailsStopsUntilItsErrorIsCleared) {
  Fixture f("panels");
  MakePlugin(f.root, "p", R"({"name": "Panels"})",
             "local n, on, pick = 2.5, true, 1\n"
             "plugin.panel{ draw = function(ui)\n"
             "  ui.text('x', 1, nil, true)\n"
             "  n = ui.slider_int('n', n, 0, 10)\n"
             "  on = ui.checkbox('on', on)\n"
             "  pick = ui.choice('k', nil, { 'a', 'b' })\n"
             "  if ui.button('Go') then print(n, on, pick) end\n"
             "end }\n"
             "plugin.panel{ title = 'Broken', open = 0, draw = function(ui) ui.text('once') error('every frame') end }\n"
             "plugin.panel{ title = 'Endless', draw = function(ui) while true do end end }\n"
             "plugin.panel{ title = 'Writes', draw = function(ui) ui.text = print end }\n"
             "plugin.menu{ label = 'Outside', run = function() plugin.menu{ label = 'late', run = print } end }\n"
             "plugin.menu{ label = 'No ui', run = function() local t = nil\n"
             "  plugin.panel{ draw = print } end }\n");
  f.Read();
  Plugin& p = f.Get("p");
  ASSERT_TRUE(p.loaded) << p.error;
  // A panel without a title takes the plugin's name.
  EXPECT_EQ(p.panels[0].title, "Panels");
  EXPECT_TRUE(p.panels[0].open);
  // open = 0 counts as closed, unlike the text 'no' in the settings test.
  EXPECT_FALSE(p.panels[1].open);

  FakeUi ui;
  ui.press = {"Go"};
  f.manager->DrawPanel(p, 0, ui);
  // The values given to ui.text are joined with spaces and nil is written out. A choice given nil
  // starts at the first entry.
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"text x 1 nil true", "slider_int n 2.5", "checkbox on",
                                                "choice k 0/2", "button Go"}));
  // The slider gave 2.5 back unchanged and the script still gets 3, because slider_int hands on
  // whole numbers. pick is 1 because the script counts choices from 1.
  EXPECT_EQ(f.out, "3\ttrue\t1\n");
  EXPECT_TRUE(p.panels[0].error.empty());

  FakeUi broken;
  // The first frame records an error, and the other two skip the draw because of it, so "once" is
  // recorded a single time. DrawPanel doesn't look at open: this panel is closed and draws when
  // asked to.
  for (int frame = 0; frame < 3; ++frame) f.manager->DrawPanel(p, 1, broken);
  EXPECT_EQ(broken.calls, (std::vector<std::string>{"text once"}));
  EXPECT_EQ(p.panels[1].error, "p/main.luau:9: every frame");
  EXPECT_EQ(f.reports.back(), "Panels (Broken): p/main.luau:9: every frame");
  p.panels[1].error.clear();
  f.manager->DrawPanel(p, 1, broken);
  // One more call than before: the draw ran again once its error was cleared.
  EXPECT_EQ(broken.calls.size(), 2u);
  // A draw that never ends is stopped after half a second.
  const auto start = std::chrono::steady_clock::now();
  f.manager->DrawPanel(p, 2, broken);
  EXPECT_EQ(p.panels[2].error, "the script took too long and was stopped.");
  // The ui table is read-only, so a plugin can't put its own function in place of ui.text.
  f.manager->DrawPanel(p, 3, broken);
  EXPECT_NE(p.panels[3].error.find("attempt to modify a readonly table"), std::string::npos) << p.panels[3].error;
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20);

  // Declaring after loading, and ui outside a draw, are refused.
  cmd::Result r = f.Run("plugin.p_outside");
  EXPECT_NE(r.message.find("plugin.menu can only be used while the plugin loads (at the top of main.luau)."),
            std::string::npos)
      << r.message;
  // The same rule holds for panels: a menu item that runs after loading can't declare one.
  r = f.Run("plugin.p_no_ui");
  EXPECT_NE(r.message.find("plugin.panel can only be used while the plugin loads"), std::string::npos) << r.message;
}

TEST(ExamplePlugins, WrittenOnceLoadedAndWorking) {
  Fixture f("examples");
  // false leaves files that already exist alone, and true writes over them.
  WritePluginFilesTo(f.root, ExamplePlugins(), false);
  Write(f.root / "star-tools" / "main.luau", "-- mine\n");
  WritePluginFilesTo(f.root, ExamplePlugins(), false);  // again: the user's file stays
  std::ifstream edited(f.root / "star-tools" / "main.luau");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(edited), {}), "-- mine\n");
  // Puts one example file back over the edited one. The comment alone would load but declare
  // nothing, and the summary of star_tools below would not match.
  WritePluginFilesTo(f.root, {ExamplePlugins()[1]}, true);

  const std::vector<PluginFile> made = NewPluginTemplate("My \"Quoted\" Plugin!", "Me");
  // The path starts with the folder name made from the title, with the quotes and the exclamation
  // mark gone.
  EXPECT_EQ(made[0].path, "my-quoted-plugin/plugin.json");
  // The title's quotes have to be escaped twice over, here for JSON and in the next line for Luau;
  // otherwise the new plugin wouldn't load.
  EXPECT_NE(made[0].text.find(R"("name": "My \"Quoted\" Plugin!")"), std::string::npos);
  EXPECT_NE(made[1].text.find(R"(title = "My \"Quoted\" Plugin!")"), std::string::npos);
  WritePluginFilesTo(f.root, made, true);
  f.Read();

  EXPECT_EQ(f.Ids(), (std::vector<std::string>{"layer_tools", "my_quoted_plugin", "retro_filters", "star_tools"}));
  for (const auto& p : f.manager->Plugins()) EXPECT_TRUE(p->loaded) << p->id << ": " << p->error;
  EXPECT_EQ(f.Get("star_tools").name, "Star tools");
  // Kinds a plugin has none of are left out, and a count of one is written in the singular.
  EXPECT_EQ(PluginSummary(f.Get("star_tools")), "1 menu item, 1 panel");
  EXPECT_EQ(PluginSummary(f.Get("retro_filters")), "2 filters");
  EXPECT_EQ(PluginSummary(f.Get("layer_tools")), "2 menu items");
  EXPECT_EQ(PluginSummary(f.Get("my_quoted_plugin")), "1 menu item, 1 panel, 1 filter");

  // Scanlines every 3 rows in a palette picture, and darker by half in true colour.
  std::vector<uint8_t> in(4 * 7, 5), out;
  Plugin& retro = f.Get("retro_filters");
  ASSERT_TRUE(f.manager->RunFilter(retro, 0, {{"every", 3}, {"colour", 2}}, in, 4, 7, false, 16, out).ok);
  // y * 4 is the first pixel of row y. With every = 3, rows 0, 3 and 6 take colour 2 and the
  // others keep 5.
  for (int y = 0; y < 7; ++y) EXPECT_EQ(out[size_t(y * 4)], y % 3 == 0 ? 2 : 5) << y;
  std::vector<uint8_t> rgba(2 * 2 * 4, 255);
  // With no settings passed, the filter works with its declared defaults.
  ASSERT_TRUE(f.manager->RunFilter(retro, 0, {}, rgba, 2, 2, true, 0, out).ok);
  // Half of 255 is 127.5, and the fraction is dropped.
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[3], 255);  // alpha untouched
  EXPECT_EQ(out[8], 255);  // row 1 stays
  // Colour shift with first 31, last 16 and by -1: 16 becomes 31, 17 becomes 16.
  std::vector<uint8_t> colours = {16, 17, 31, 40};
  ASSERT_TRUE(f.manager->RunFilter(retro, 1, {{"first", 31}, {"last", 16}, {"by", -1}}, colours, 4, 1, false, 64, out).ok);
  // first and last are given the wrong way round and still mean the range 16 to 31. Within it 31
  // becomes 30, and 40 lies outside and stays.
  EXPECT_EQ(out, (std::vector<uint8_t>{31, 16, 30, 40}));
  // A filter can refuse a kind of picture by raising an error, whose text then reaches the user in
  // the result.
  cmd::Result r = f.manager->RunFilter(retro, 1, {}, rgba, 2, 2, true, 0, out);
  EXPECT_NE(r.message.find("Colour shift is for palette pictures."), std::string::npos) << r.message;

  // Layer tools on a picture: the mirror as one undo step, the usage printed.
  f.doc = testing::PalettePicture(4, 1, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}});
  std::vector<uint8_t> row = {1, 2, 0, 0};
  // The call answers with an error text, and an empty one means the bytes were set.
  ASSERT_EQ(SetActiveLayerBytes(f.engine->HostRef(), row.data(), row.size(), nullptr), "");
  r = f.Run("plugin.layer_tools_mirror_the_left_half");
  ASSERT_TRUE(r.ok) << r.message;
  ActiveLayerBytes(*f.doc, row);
  EXPECT_EQ(row, (std::vector<uint8_t>{1, 2, 2, 1}));
  f.out.clear();
  ASSERT_TRUE(f.Run("plugin.layer_tools_colour_usage").ok);
  // After the mirror the row is 1, 2, 2, 1, so colours 1 and 2 each cover two pixels; these two
  // checks depend on the mirror having run first.
  EXPECT_NE(f.out.find("colour 1 "), std::string::npos) << f.out;
  EXPECT_NE(f.out.find(": 2 pixels"), std::string::npos) << f.out;
  FakeUi ui;
  f.manager->DrawPanel(f.Get("star_tools"), 0, ui);
  // Only the first two widgets are pinned, with the values the panel starts from.
  EXPECT_EQ(ui.calls.front(), "slider_int How many 200");
  EXPECT_EQ(ui.calls[1], "colour From colour 13");
  EXPECT_EQ(f.Get("star_tools").panels[0].error, "");
}

}  // namespace
}  // namespace qrl
