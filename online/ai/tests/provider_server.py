"""A stand-in for the assistant's providers, on 127.0.0.1, for the tests.

provider_server.py [SECONDS]: prints its port on the first line and serves
until SECONDS (120) have passed. It speaks the four dialects the assistant
knows, each as its provider documents it: Anthropic Messages (POST
.../messages), OpenAI Responses (.../responses), Gemini generateContent
(.../models/M:generateContent and :streamGenerateContent?alt=sse) and
OpenAI-style Chat Completions (.../chat/completions), plain or as server-sent
events when the request asks for a stream; and each dialect's model list
(GET .../models).

The first path segment names the scenario: text, tool, thinking, e401, e403,
e429, e500, malformed, big, stall, split, plain (a plain JSON answer to a
stream request), cut (half the answer, then the connection closes), redirect_away (307 to another computer), redirect_here (307
to this server's text scenario), redirect_plain (307 from https to this
server's text scenario over plain http), key (401 unless the key header holds
"sk-test-key"). Every request body is checked against a JSON Schema of its
dialect; a body that fails gets 400 with the reason. POST /_config sets the
tool calls ("calls": [{"name", "args"}]) and the final text ("text") of the
tool scenario, and the seconds between streamed events ("delay"); GET /_log gives every request seen (path, headers, body,
schema problems) as JSON. With PROVIDER_TLS_CERT and PROVIDER_TLS_KEY set it
speaks https with that certificate.
"""
import http.server
import json
import os
import socketserver
import sys
import threading
import time

import jsonschema

lifetime = float(sys.argv[1]) if len(sys.argv) > 1 else 120.0
KEY = "sk-test-key"
lock = threading.Lock()
log = []
config = {"calls": [], "text": "Done.", "delay": 0.02}

# ---- What each dialect's request must look like --------------------------

STR = {"type": "string"}
BOOL = {"type": "boolean"}
INT = {"type": "integer", "minimum": 1}
TOOL_NAME = {"type": "string", "pattern": "^[a-zA-Z0-9_-]{1,64}$"}
PARAMS = {"type": "object", "required": ["type", "properties"],
          "properties": {"type": {"const": "object"}, "properties": {"type": "object"}}}
B64 = {"type": "string", "pattern": "^[A-Za-z0-9+/]*={0,2}$"}
DATA_URL = {"type": "string", "pattern": "^data:image/png;base64,[A-Za-z0-9+/]*={0,2}$"}

def closed(props, required=()):
    return {"type": "object", "properties": props, "required": list(required), "additionalProperties": False}

ANTHROPIC_BLOCK = {"oneOf": [
    closed({"type": {"const": "text"}, "text": STR}, ["type", "text"]),
    closed({"type": {"const": "image"}, "source": closed(
        {"type": {"const": "base64"}, "media_type": {"const": "image/png"}, "data": B64},
        ["type", "media_type", "data"])}, ["type", "source"]),
    closed({"type": {"const": "tool_use"}, "id": STR, "name": TOOL_NAME, "input": {"type": "object"}},
           ["type", "id", "name", "input"]),
    closed({"type": {"const": "tool_result"}, "tool_use_id": STR, "content": STR, "is_error": {"const": True}},
           ["type", "tool_use_id", "content"]),
    closed({"type": {"const": "thinking"}, "thinking": STR, "signature": STR}, ["type", "thinking", "signature"]),
]}
ANTHROPIC = closed({
    "model": STR, "max_tokens": INT, "stream": {"const": True}, "system": STR,
    "tools": {"type": "array", "items": closed(
        {"name": TOOL_NAME, "description": STR, "input_schema": PARAMS}, ["name", "input_schema"])},
    "messages": {"type": "array", "minItems": 1, "items": closed(
        {"role": {"enum": ["user", "assistant"]},
         "content": {"oneOf": [STR, {"type": "array", "minItems": 1, "items": ANTHROPIC_BLOCK}]}},
        ["role", "content"])},
}, ["model", "max_tokens", "messages"])

OPENAI = closed({
    "model": STR, "instructions": STR, "max_output_tokens": {"type": "integer", "minimum": 16},
    "stream": BOOL, "previous_response_id": {"type": "string", "minLength": 1},
    "tools": {"type": "array", "items": closed(
        {"type": {"const": "function"}, "name": TOOL_NAME, "description": STR,
         "parameters": {"allOf": [PARAMS, {"not": {"required": ["additionalProperties"]}}]}},
        ["type", "name", "parameters"])},
    "input": {"type": "array", "minItems": 1, "items": {"oneOf": [
        closed({"role": {"const": "user"}, "content": {"type": "array", "minItems": 1, "items": {"oneOf": [
            closed({"type": {"const": "input_text"}, "text": STR}, ["type", "text"]),
            closed({"type": {"const": "input_image"}, "image_url": DATA_URL}, ["type", "image_url"])]}}},
               ["role", "content"]),
        closed({"type": {"const": "function_call_output"}, "call_id": STR, "output": STR},
               ["type", "call_id", "output"]),
    ]}},
}, ["model", "input"])

GOOGLE_PART = {"type": "object", "minProperties": 1, "properties": {
    "text": STR, "thought": BOOL, "thoughtSignature": STR,
    "inline_data": closed({"mime_type": {"const": "image/png"}, "data": B64}, ["mime_type", "data"]),
    "functionCall": closed({"name": TOOL_NAME, "id": STR, "args": {"type": "object"}}, ["name"]),
    "functionResponse": closed({"name": TOOL_NAME, "id": STR, "response": {"type": "object"}}, ["name", "response"]),
}, "additionalProperties": False}
GOOGLE = closed({
    "system_instruction": closed({"parts": {"type": "array", "items": closed({"text": STR}, ["text"])}}, ["parts"]),
    "contents": {"type": "array", "minItems": 1, "items": closed(
        {"role": {"enum": ["user", "model"]}, "parts": {"type": "array", "minItems": 1, "items": GOOGLE_PART}},
        ["role", "parts"])},
    "tools": {"type": "array", "items": closed({"functionDeclarations": {"type": "array", "items": closed(
        {"name": TOOL_NAME, "description": STR,
         "parameters": {"allOf": [PARAMS, {"not": {"required": ["additionalProperties"]}},
                                  {"properties": {"properties": {"minProperties": 1}}}]}},
        ["name"])}}, ["functionDeclarations"])},
    "generationConfig": closed({"maxOutputTokens": INT}),
}, ["contents"])

LOCAL_CALL = closed({"id": STR, "type": {"const": "function"},
                     "function": closed({"name": TOOL_NAME, "arguments": STR}, ["name", "arguments"])},
                    ["id", "type", "function"])
LOCAL = closed({
    "model": STR, "max_tokens": INT, "stream": {"const": True},
    "stream_options": closed({"include_usage": BOOL}),
    "messages": {"type": "array", "minItems": 2, "items": {"oneOf": [
        closed({"role": {"const": "system"}, "content": STR}, ["role", "content"]),
        closed({"role": {"const": "user"}, "content": {"oneOf": [STR, {"type": "array", "items": {"oneOf": [
            closed({"type": {"const": "text"}, "text": STR}, ["type", "text"]),
            closed({"type": {"const": "image_url"}, "image_url": closed({"url": DATA_URL}, ["url"])},
                   ["type", "image_url"])]}}]}}, ["role", "content"]),
        closed({"role": {"const": "assistant"}, "content": STR, "tool_calls": {"type": "array", "items": LOCAL_CALL}},
               ["role", "content"]),
        closed({"role": {"const": "tool"}, "tool_call_id": STR, "content": STR}, ["role", "tool_call_id", "content"]),
    ]}},
    "tools": {"type": "array", "items": closed({"type": {"const": "function"}, "function": closed(
        {"name": TOOL_NAME, "description": STR,
         "parameters": {"allOf": [PARAMS, {"not": {"required": ["additionalProperties"]}}]}}, ["name"])},
        ["type", "function"])},
}, ["model", "messages"])

SCHEMAS = {"anthropic": ANTHROPIC, "openai": OPENAI, "google": GOOGLE, "local": LOCAL}


def schema_problems(dialect, body):
    validator = jsonschema.Draft7Validator(SCHEMAS[dialect])
    return ["%s: %s" % ("/".join(str(p) for p in e.absolute_path), e.message[:300])
            for e in validator.iter_errors(body)]


# ---- Answers -------------------------------------------------------------

ERROR_BODIES = {
    "anthropic": lambda code, msg: {"type": "error", "error": {"type": {401: "authentication_error", 403: "permission_error", 429: "rate_limit_error"}.get(code, "api_error"), "message": msg}},
    "openai": lambda code, msg: {"error": {"message": msg, "type": "invalid_request_error" if code < 500 else "server_error", "param": None, "code": None}},
    "google": lambda code, msg: {"error": {"code": code, "message": msg, "status": {401: "UNAUTHENTICATED", 403: "PERMISSION_DENIED", 429: "RESOURCE_EXHAUSTED"}.get(code, "INTERNAL")}},
    "local": lambda code, msg: {"error": {"message": msg, "type": "api_error"}},
}
ERROR_TEXT = {401: "invalid x-api-key", 403: "this key may not use the model", 429: "rate limit reached", 500: "the server had an error"}


def answer_for(scenario, dialect, body):
    """The answer to give: thinking, text pieces and tool calls."""
    if scenario == "tool":
        if not has_tool_results(dialect, body) and config["calls"]:
            return {"thinking": "", "text": ["I'll draw it."], "calls": config["calls"]}
        return {"thinking": "", "text": split_words(config["text"]), "calls": []}
    if scenario == "thinking":
        return {"thinking": "Let me think about the picture.", "text": ["Thought ", "it ", "over."], "calls": []}
    if scenario == "big":
        piece = "x" * (1 << 20)
        return {"thinking": "", "text": [piece] * 50, "calls": []}
    return {"thinking": "", "text": ["Hello ", "from ", "the ", "test ", "server."], "calls": []}


def split_words(text):
    words = text.split(" ")
    return [w + (" " if i + 1 < len(words) else "") for i, w in enumerate(words)]


def has_tool_results(dialect, body):
    """Whether the turn answers tool calls: its newest items carry results."""
    items = {"anthropic": "messages", "openai": "input", "google": "contents", "local": "messages"}[dialect]
    marker = {"anthropic": '"tool_result"', "openai": '"function_call_output"', "google": '"functionResponse"',
              "local": '"role": "tool"'}[dialect]
    newest = list(body.get(items, []))
    # The picture after the commands may follow the results as an item of its own.
    while newest and "The picture now, after those commands:" in json.dumps(newest[-1]) and \
            marker not in json.dumps(newest[-1]):
        newest.pop()
    return bool(newest) and marker in json.dumps(newest[-1])


def plain_body(dialect, ans):
    text = "".join(ans["text"])
    calls = ans["calls"]
    if dialect == "anthropic":
        content = []
        if ans["thinking"]:
            content.append({"type": "thinking", "thinking": ans["thinking"], "signature": "sig-1"})
        content.append({"type": "text", "text": text})
        for i, c in enumerate(calls):
            content.append({"type": "tool_use", "id": "toolu_%d" % (i + 1), "name": c["name"], "input": c["args"]})
        return {"id": "msg_1", "type": "message", "role": "assistant", "model": "m", "content": content,
                "stop_reason": "tool_use" if calls else "end_turn", "usage": {"input_tokens": 120, "output_tokens": 30}}
    if dialect == "openai":
        output = []
        if ans["thinking"]:
            output.append({"type": "reasoning", "id": "rs_1", "summary": [{"type": "summary_text", "text": ans["thinking"]}]})
        output.append({"type": "message", "id": "msg_1", "role": "assistant", "status": "completed",
                       "content": [{"type": "output_text", "text": text, "annotations": []}]})
        for i, c in enumerate(calls):
            output.append({"type": "function_call", "id": "fc_%d" % (i + 1), "call_id": "call_%d" % (i + 1),
                           "name": c["name"], "arguments": json.dumps(c["args"])})
        return {"id": "resp_%d" % len(log), "object": "response", "status": "completed", "error": None,
                "output": output, "usage": {"input_tokens": 120, "output_tokens": 30, "total_tokens": 150}}
    if dialect == "google":
        parts = []
        if ans["thinking"]:
            parts.append({"text": ans["thinking"], "thought": True})
        parts.append({"text": text})
        for c in calls:
            parts.append({"functionCall": {"name": c["name"], "args": c["args"]}, "thoughtSignature": "c2ln"})
        return {"candidates": [{"content": {"role": "model", "parts": parts}, "finishReason": "STOP"}],
                "usageMetadata": {"promptTokenCount": 120, "candidatesTokenCount": 30, "totalTokenCount": 150}}
    message = {"role": "assistant", "content": text}
    if calls:
        message["tool_calls"] = [{"id": "call_%d" % (i + 1), "type": "function",
                                  "function": {"name": c["name"], "arguments": json.dumps(c["args"])}}
                                 for i, c in enumerate(calls)]
    return {"id": "chatcmpl-1", "object": "chat.completion", "choices": [
        {"index": 0, "message": message, "finish_reason": "tool_calls" if calls else "stop"}],
        "usage": {"prompt_tokens": 120, "completion_tokens": 30, "total_tokens": 150}}


def sse(event, data):
    head = ("event: %s\n" % event) if event else ""
    return (head + "data: " + json.dumps(data) + "\n\n").encode()


def stream_events(dialect, ans):
    """The answer as the provider streams it, event by event."""
    text, calls = ans["text"], ans["calls"]
    if dialect == "anthropic":
        yield sse("message_start", {"type": "message_start", "message": {"id": "msg_1", "type": "message", "role": "assistant", "content": [], "model": "m", "usage": {"input_tokens": 120, "output_tokens": 1}}})
        i = 0
        if ans["thinking"]:
            yield sse("content_block_start", {"type": "content_block_start", "index": i, "content_block": {"type": "thinking", "thinking": ""}})
            yield sse("content_block_delta", {"type": "content_block_delta", "index": i, "delta": {"type": "thinking_delta", "thinking": ans["thinking"]}})
            yield sse("content_block_delta", {"type": "content_block_delta", "index": i, "delta": {"type": "signature_delta", "signature": "sig-1"}})
            yield sse("content_block_stop", {"type": "content_block_stop", "index": i})
            i += 1
        yield sse("content_block_start", {"type": "content_block_start", "index": i, "content_block": {"type": "text", "text": ""}})
        yield b": a comment line\n\n"
        yield sse("ping", {"type": "ping"})
        for piece in text:
            yield sse("content_block_delta", {"type": "content_block_delta", "index": i, "delta": {"type": "text_delta", "text": piece}})
        yield sse("content_block_stop", {"type": "content_block_stop", "index": i})
        for c in calls:
            i += 1
            yield sse("content_block_start", {"type": "content_block_start", "index": i, "content_block": {"type": "tool_use", "id": "toolu_%d" % i, "name": c["name"], "input": {}}})
            args = json.dumps(c["args"])
            for k in range(0, len(args), 7):
                yield sse("content_block_delta", {"type": "content_block_delta", "index": i, "delta": {"type": "input_json_delta", "partial_json": args[k:k + 7]}})
            yield sse("content_block_stop", {"type": "content_block_stop", "index": i})
        yield sse("message_delta", {"type": "message_delta", "delta": {"stop_reason": "tool_use" if calls else "end_turn"}, "usage": {"output_tokens": 30}})
        yield sse("message_stop", {"type": "message_stop"})
    elif dialect == "openai":
        whole = plain_body(dialect, ans)
        yield sse("response.created", {"type": "response.created", "sequence_number": 0, "response": dict(whole, status="in_progress", output=[])})
        for piece in text:
            yield sse("response.output_text.delta", {"type": "response.output_text.delta", "item_id": "msg_1", "output_index": 0, "content_index": 0, "delta": piece})
        for i, c in enumerate(calls):
            yield sse("response.function_call_arguments.delta", {"type": "response.function_call_arguments.delta", "item_id": "fc_%d" % (i + 1), "output_index": i + 1, "delta": json.dumps(c["args"])})
        yield sse("response.completed", {"type": "response.completed", "response": whole})
    elif dialect == "google":
        if ans["thinking"]:
            yield sse(None, {"candidates": [{"content": {"role": "model", "parts": [{"text": ans["thinking"], "thought": True}]}}]})
        for piece in text:
            yield sse(None, {"candidates": [{"content": {"role": "model", "parts": [{"text": piece}]}}], "usageMetadata": {"promptTokenCount": 120, "candidatesTokenCount": 3}})
        for c in calls:
            yield sse(None, {"candidates": [{"content": {"role": "model", "parts": [{"functionCall": {"name": c["name"], "args": c["args"]}, "thoughtSignature": "c2ln"}]}}]})
        yield sse(None, {"candidates": [{"content": {"role": "model", "parts": [{"text": ""}]}, "finishReason": "STOP"}], "usageMetadata": {"promptTokenCount": 120, "candidatesTokenCount": 30, "totalTokenCount": 150}})
    else:
        base = {"id": "chatcmpl-1", "object": "chat.completion.chunk", "model": "m"}
        yield sse(None, dict(base, choices=[{"index": 0, "delta": {"role": "assistant", "content": ""}, "finish_reason": None}]))
        for piece in text:
            yield sse(None, dict(base, choices=[{"index": 0, "delta": {"content": piece}, "finish_reason": None}]))
        for i, c in enumerate(calls):
            name = c["name"]
            yield sse(None, dict(base, choices=[{"index": 0, "delta": {"tool_calls": [{"index": i, "id": "call_%d" % (i + 1), "type": "function", "function": {"name": name[:3], "arguments": ""}}]}, "finish_reason": None}]))
            yield sse(None, dict(base, choices=[{"index": 0, "delta": {"tool_calls": [{"index": i, "function": {"name": name[3:], "arguments": json.dumps(c["args"])}}]}, "finish_reason": None}]))
        yield sse(None, dict(base, choices=[{"index": 0, "delta": {}, "finish_reason": "tool_calls" if calls else "stop"}]))
        yield sse(None, dict(base, choices=[], usage={"prompt_tokens": 120, "completion_tokens": 30, "total_tokens": 150}))
        yield b"data: [DONE]\n\n"


def stream_error(dialect, message):
    if dialect == "anthropic":
        return sse("error", {"type": "error", "error": {"type": "overloaded_error", "message": message}})
    if dialect == "openai":
        return sse("response.failed", {"type": "response.failed", "response": {"id": "resp_x", "status": "failed", "error": {"code": "server_error", "message": message}}})
    return sse(None, {"error": {"code": 500, "message": message, "status": "INTERNAL"}})


def model_list(path):
    if "pageSize=" in path:
        return {"models": [
            {"name": "models/gemini-3.6-flash", "supportedGenerationMethods": ["generateContent", "countTokens"]},
            {"name": "models/text-embedding-004", "supportedGenerationMethods": ["embedContent"]},
            {"name": "models/gemini-3.6-pro", "supportedGenerationMethods": ["generateContent"]}]}
    return {"object": "list", "data": [
        {"id": "model-old", "object": "model", "created": 5},
        {"id": "model-new", "object": "model", "created": 9},
        {"id": "text-embed-small", "object": "model", "created": 7},
        {"id": "model-other", "object": "model", "created": 5}]}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_json(self, code, data, raw=None):
        payload = raw if raw is not None else json.dumps(data).encode()
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def dialect(self):
        p = self.path.split("?")[0]
        if p.endswith("/messages"):
            return "anthropic"
        if p.endswith("/responses"):
            return "openai"
        if ":generateContent" in p or ":streamGenerateContent" in p:
            return "google"
        if p.endswith("/chat/completions"):
            return "local"
        return None

    def key_ok(self):
        for name in ("x-api-key", "x-goog-api-key"):
            if self.headers.get(name) == KEY:
                return True
        return self.headers.get("Authorization") == "Bearer " + KEY

    def do_GET(self):
        if self.path == "/_log":
            with lock:
                self.send_json(200, log)
            return
        scenario = self.path.strip("/").split("/")[0]
        with lock:
            log.append({"path": self.path, "headers": dict(self.headers), "body": None, "problems": []})
        if scenario == "key" and not self.key_ok():
            self.send_json(401, {"error": {"message": "invalid key", "type": "authentication_error"}})
        elif scenario.startswith("e") and scenario[1:].isdigit():
            code = int(scenario[1:])
            self.send_json(code, {"error": {"message": ERROR_TEXT.get(code, "no"), "type": "api_error"}})
        else:
            self.send_json(200, model_list(self.path))

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        if self.path == "/_config":
            with lock:
                config.update(json.loads(raw))
            self.send_json(200, {"ok": True})
            return
        scenario = self.path.strip("/").split("/")[0]
        dialect = self.dialect()
        try:
            body = json.loads(raw)
            problems = schema_problems(dialect, body) if dialect else ["no such endpoint"]
        except ValueError as e:
            body, problems = None, ["not JSON: %s" % e]
        if self.headers.get("Content-Type") != "application/json":
            problems.append("Content-Type is not application/json")
        if dialect == "anthropic" and self.headers.get("anthropic-version") != "2023-06-01":
            problems.append("no anthropic-version header")
        with lock:
            log.append({"path": self.path, "headers": dict(self.headers), "body": body, "problems": problems})
        if problems:
            self.send_json(400, ERROR_BODIES[dialect or "local"](400, "the request broke the schema: " + "; ".join(problems)))
            return
        streamed = (body.get("stream") is True) or ":streamGenerateContent" in self.path
        if scenario == "key" and not self.key_ok():
            self.send_json(401, ERROR_BODIES[dialect](401, ERROR_TEXT[401]))
            return
        if scenario.startswith("e") and scenario[1:].isdigit():
            code = int(scenario[1:])
            self.send_json(code, ERROR_BODIES[dialect](code, ERROR_TEXT.get(code, "failed")))
            return
        if scenario == "redirect_away":
            self.send_response(307)
            self.send_header("Location", "http://quorel-elsewhere.invalid/v1" + self.path.split("/v1", 1)[-1])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if scenario == "redirect_plain":
            # From https down to plain http on this same computer.
            self.send_response(307)
            self.send_header("Location", "http://127.0.0.1:%d/text%s" % (self.server.server_address[1], self.path[len("/redirect_plain"):]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if scenario == "redirect_here":
            self.send_response(307)
            self.send_header("Location", "/text" + self.path[len("/redirect_here"):])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if scenario == "malformed" and not streamed:
            self.send_json(200, None, raw=b'{"content": [ {"type": "text", "text": "cut')
            return
        if scenario == "stall" and not streamed:
            time.sleep(30)
        ans = answer_for(scenario, dialect, body)
        if scenario == "cut":
            # Chunked, and closed after half of it without the last chunk:
            # the answer's end never comes.
            whole = (b"".join(stream_events(dialect, ans)) if streamed
                     else json.dumps(plain_body(dialect, ans)).encode())
            half = whole[:len(whole) // 2]
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream" if streamed else "application/json")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"%x\r\n%s\r\n" % (len(half), half))
            self.wfile.flush()
            self.close_connection = True
            return
        if not streamed or scenario == "plain":
            self.send_json(200, plain_body(dialect, ans))
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        try:
            events = list(stream_events(dialect, ans))
            if scenario == "malformed":
                events.insert(1, b"data: {not json\n\n")
                events.insert(2, b"data: [1, 2]\nid: 7\nretry: 10\n\n")
            for n, event in enumerate(events):
                if scenario == "split":
                    for b in event:
                        self.wfile.write(bytes([b]))
                        self.wfile.flush()
                    continue
                if scenario == "e_stream" and n == 2:
                    self.wfile.write(stream_error(dialect, "overloaded"))
                    break
                self.wfile.write(event)
                self.wfile.flush()
                if scenario == "stall" and n == 2:
                    time.sleep(30)
                if scenario != "big":
                    time.sleep(config["delay"])
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
if os.environ.get("PROVIDER_TLS_CERT"):
    # Over https with the given certificate and key (PROVIDER_TLS_KEY).
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.environ["PROVIDER_TLS_CERT"], os.environ["PROVIDER_TLS_KEY"])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Timer(lifetime, server.shutdown).start()
server.serve_forever()
