// Drives the editor with the official MCP SDK client, over Streamable HTTP or
// over standard input and output through "quorel --mcp", and prints what it
// saw as one JSON object.
//
//   node sdk_client.mjs SDK_FOLDER http URL TOKEN [copper]
//   node sdk_client.mjs SDK_FOLDER stdio PROGRAM [copper]
//
// With "copper" it runs the copper scenario in place of the drawing one.
import path from "node:path";
import { pathToFileURL } from "node:url";

const [sdkFolder, mode, target, ...rest] = process.argv.slice(2);
const token = mode === "http" ? rest.shift() : undefined;
const scenario = rest[0] ?? "drawing";
const sdk = (file) =>
  import(pathToFileURL(path.join(sdkFolder, "node_modules/@modelcontextprotocol/sdk/dist/esm", file)).href);
const { Client } = await sdk("client/index.js");

let transport;
if (mode === "http") {
  const { StreamableHTTPClientTransport } = await sdk("client/streamableHttp.js");
  transport = new StreamableHTTPClientTransport(new URL(target), {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
} else {
  const { StdioClientTransport } = await sdk("client/stdio.js");
  transport = new StdioClientTransport({ command: target, args: ["--mcp"], env: process.env, stderr: "inherit" });
}

const client = new Client({ name: "quorel-sdk-test", version: "1.0.0" });
await client.connect(transport);
const out = { server: client.getServerVersion(), protocol: transport.protocolVersion ?? null };
const text = (result) => result.content.filter((c) => c.type === "text").map((c) => c.text).join("");
const call = async (name, args = {}) => {
  const result = await client.callTool({ name, arguments: args });
  return { isError: result.isError === true, text: text(result), content: result.content };
};
const steps = async () => Number((await call("history_list")).text.split(" ")[0]);

out.tools = (await client.listTools()).tools;
out.newPicture = await call("file_new", { width: 64, height: 64, colours: 16 });
if (scenario === "copper") {
  // After a pause, so that no earlier call's step takes the copper change in.
  await new Promise((resolve) => setTimeout(resolve, 2200));
  const before = await steps();
  out.copperColour = await call("copper_colour", { line: 10, index: 3, colour: "#2040A0" });
  out.stepsAfterCopperColour = (await steps()) - before;
  out.copperInfo = await call("copper_info", {});
  out.undo = await call("edit_undo", {});
  out.copperInfoAfterUndo = await call("copper_info", {});
} else {
  const before = await steps();
  out.layerAdd = await call("layer_add", {});
  out.stepsAfterLayerAdd = (await steps()) - before;
  // Calls less than two seconds apart join one undo step; after a pause the
  // next drawing call makes a step of its own.
  await new Promise((resolve) => setTimeout(resolve, 2200));
  const beforePixel = await steps();
  out.drawPixel = await call("draw_pixel", { x: 3, y: 4, colour: 2 });
  out.stepsAfterDrawPixel = (await steps()) - beforePixel;
  const view = await call("picture_view", {});
  out.pictureView = { isError: view.isError, caption: view.text };
  const image = view.content.find((c) => c.type === "image");
  out.png = image ? image.data : null;
  out.pngMime = image ? image.mimeType : null;
}
await client.close();
console.log(JSON.stringify(out));
