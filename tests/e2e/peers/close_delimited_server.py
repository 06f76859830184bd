"""An API server as Python's standard library writes one: http.server over
TLS, a handler that sets no Content-Length, so that each body runs to the
close, and socketserver's close, which sends no TLS close notify. It answers
by passing each request on to the stand-in (--upstream) and sending back
its status, content type and body.

Usage: close_delimited_server.py --port N --cert F --key F --ca F
           --upstream https://localhost:N [--protocol HTTP/1.0|HTTP/1.1]
"""

import argparse
import http.client
import http.server
import ssl
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    for name in ("--port", "--cert", "--key", "--ca", "--upstream"):
        parser.add_argument(name, required=True)
    parser.add_argument("--protocol", default="HTTP/1.0")
    args = parser.parse_args()
    upstream = urllib.parse.urlsplit(args.upstream)
    client_context = ssl.create_default_context(cafile=args.ca)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = args.protocol

        def relay(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length) if length else None
            headers = {name: value for name, value in self.headers.items()
                       if name.lower() in ("authorization", "content-type")}
            connection = http.client.HTTPSConnection(
                upstream.hostname, upstream.port, context=client_context)
            connection.request(self.command, self.path, body=body, headers=headers)
            reply = connection.getresponse()
            content = reply.read()
            connection.close()
            self.send_response(reply.status)
            content_type = reply.getheader("Content-Type")
            if content_type is not None:
                self.send_header("Content-Type", content_type)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(content)
            self.close_connection = True

        do_GET = relay
        do_POST = relay

        def log_message(self, format, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", int(args.port)), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
