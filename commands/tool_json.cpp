/*
 * Assembles tool descriptions by plain string appending, with no JSON tree in between. ToolsJson
 * joins one ToolJson object per registered command, and ToolJson embeds the schema that
 * InputSchema builds from the command's parameters. Names, choices and descriptions go through
 * JsonQuote, while the fixed keys and type words are literals already in JSON form.
 */
#include "commands/tool_json.h"

#include "base/json.h"

namespace qrl::cmd {

std::string JsonQuote(std::string_view text) { return json::QuoteString(text); }

std::string InputSchema(const Command& command) {
  std::string properties, required;
  for (const Param& p : command.params) {
    if (!properties.empty()) properties += ',';
    properties += JsonQuote(p.name);
    properties += ":{";
    switch (p.type) {
      case ParamType::WholeNumber: properties += "\"type\":\"integer\""; break;
      case ParamType::Number: properties += "\"type\":\"number\""; break;
      case ParamType::TrueOrFalse: properties += "\"type\":\"boolean\""; break;
      case ParamType::Choice:
        properties += "\"type\":\"string\",\"enum\":[";
        for (size_t i = 0; i < p.choices.size(); ++i) {
          if (i) properties += ',';
          properties += JsonQuote(p.choices[i]);
        }
        properties += ']';
        break;
      case ParamType::Colour:
        properties += "\"type\":\"string\",\"pattern\":\"^#[0-9A-Fa-f]{6}$\"";
        break;
      // A value outside the enumeration also lands here, so an unknown kind still yields a valid
      // schema.
      case ParamType::Text:
      case ParamType::FilePath:
      default: properties += "\"type\":\"string\""; break;
    }
    if (p.type == ParamType::WholeNumber || p.type == ParamType::Number) {
      // A bound equal to kNoMin or kNoMax is left out: a floor of 0 with kNoMax gives "minimum":0
      // and no maximum.
      if (p.min > kNoMin) properties += ",\"minimum\":" + FormatG6(p.min);
      if (p.max < kNoMax) properties += ",\"maximum\":" + FormatG6(p.max);
    }
    std::string description = p.help;
    // With help "Wide." and default "1" the text is "Wide. Default: 1."; with empty help it is
    // "Default: 1.", without a leading space.
    if (!p.default_value.empty()) {
      if (!description.empty()) description += ' ';
      description += "Default: " + p.default_value + ".";
    }
    properties += ",\"description\":" + JsonQuote(description) + "}";
    if (p.required) {
      if (!required.empty()) required += ',';
      required += JsonQuote(p.name);
    }
  }
  return "{\"type\":\"object\",\"properties\":{" + properties + "},\"required\":[" + required +
         "],\"additionalProperties\":false}";
}

std::string ToolJson(const Command& command) {
  std::string description = command.title + ". " + command.help;
  if (command.changes_nothing) description += " (Changes nothing.)";
  return "{\"name\":" + JsonQuote(command.name) + ",\"description\":" + JsonQuote(description) +
         ",\"inputSchema\":" + InputSchema(command) + "}";
}

std::string Registry::ToolsJson() const {
  std::string out = "[";
  for (size_t i = 0; i < commands.size(); ++i) {
    // The comma goes before each later element, so an empty registry gives "[", a newline and "]".
    out += i ? ",\n" : "\n";
    out += ToolJson(commands[i]);
  }
  out += "\n]";
  return out;
}

}  // namespace qrl::cmd
