# A time-stamp authority for the signing test: answers each RFC 3161 request that comes
# over HTTP on a free port of 127.0.0.1 with `openssl ts -reply` and the configuration
# given, and a request to /broken with an error. Prints the port once it listens, and
# ends when its standard input does, so that it never outlives the test.
#   python3 time_stamp_server.py OPENSSL_TS_CONFIG
import http.server
import os
import subprocess
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        reply = b"" if self.path == "/broken" else subprocess.run(
            ["openssl", "ts", "-reply", "-config", sys.argv[1], "-queryfile", "/dev/stdin",
             "-out", "/dev/stdout"], input=query, capture_output=True).stdout
        self.send_response(200 if reply else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
print(server.server_port, flush=True)
server.serve_forever()
