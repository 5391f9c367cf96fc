"""A small update source for the updater's tests, on 127.0.0.1.

update_server.py FOLDER [SECONDS]: serves the files of FOLDER by name and
prints its port on the first line. Paths under /cut/ send the first half of
the file after a Content-Length of the whole and close; paths under /slow/
send 4 KiB every 50 ms ("latest.txt" is always sent whole at once). The server stops by itself after SECONDS (120).
"""
import http.server
import os
import sys
import threading
import time

folder = sys.argv[1]
lifetime = float(sys.argv[2]) if len(sys.argv) > 2 else 120.0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.lstrip("/")
        mode = ""
        for m in ("cut/", "slow/"):
            if path.startswith(m):
                mode, path = m[:-1], path[len(m):]
        try:
            with open(os.path.join(folder, os.path.basename(path)), "rb") as f:
                data = f.read()
        except OSError:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if os.path.basename(path) == "latest.txt":
            mode = ""
        try:
            if mode == "cut":
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                self.close_connection = True
            elif mode == "slow":
                for i in range(0, len(data), 4096):
                    self.wfile.write(data[i : i + 4096])
                    self.wfile.flush()
                    time.sleep(0.05)
            else:
                self.wfile.write(data)
        except OSError:
            self.close_connection = True


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
threading.Timer(lifetime, server.shutdown).start()
server.serve_forever()
