"""A small client of the wire format for the server's end-to-end tests (loopback only)."""
import http.client
import json
import os
import ssl
import sys
import urllib.parse

URL = os.environ.get("SERVER_URL", "http://127.0.0.1:8080")
TITLE = os.environ.get("TITLE_ID", "D0RV1K")


class Client:
    def __init__(self, url=URL, timeout=10):
        parts = urllib.parse.urlsplit(url)
        if parts.scheme == "https":
            # A server on a test certificate: SERVER_CA names the certificate to trust.
            context = ssl.create_default_context(cafile=os.environ.get("SERVER_CA"))
            self.conn = http.client.HTTPSConnection(parts.hostname, parts.port, timeout=timeout,
                                                    context=context)
        else:
            self.conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=timeout)
        self.ticket = None
        self.id = None

    def raw(self, method, path, body=b"", headers=None):
        """One exchange; answers (status, headers dict, body bytes). Reconnects once when the
        server closed the connection after its previous answer."""
        for attempt in (0, 1):
            try:
                try:
                    self.conn.request(method, path, body=body, headers=headers or {})
                except (BrokenPipeError, ConnectionResetError):
                    # A refused body (413) is answered and the connection closed while we are
                    # still sending: the answer is already on its way, so read it.
                    if not body:
                        raise
                r = self.conn.getresponse()
                data = r.read()
                if r.getheader("Connection", "").lower() == "close":
                    self.conn.close()
                return r.status, {k.lower(): v for k, v in r.getheaders()}, data
            except (http.client.RemoteDisconnected, BrokenPipeError, ConnectionResetError):
                self.conn.close()
                if attempt:
                    raise

    def call(self, name, body=None, ticket=True, content_type="application/json", raw_body=None):
        headers = {"Content-Type": content_type} if content_type else {}
        if ticket is True and self.ticket:
            headers["X-Authorization"] = self.ticket
        elif isinstance(ticket, str):
            headers["X-Authorization"] = ticket
        payload = raw_body if raw_body is not None else json.dumps(body or {}).encode()
        status, headers, data = self.raw("POST", "/Client/" + name, payload, headers)
        try:
            answer = json.loads(data)
        except ValueError:
            answer = {"unparsed": data[:200].decode(errors="replace")}
        return status, answer

    def login(self, custom_id, create=True):
        status, answer = self.call("LoginWithCustomID",
                                   {"TitleId": TITLE, "CustomId": custom_id,
                                    "CreateAccount": create}, ticket=False)
        check(status == 200, f"login {custom_id}: {status} {answer}")
        self.ticket = answer["data"]["SessionTicket"]
        self.id = answer["data"]["PlayFabId"]
        return self

    def ok(self, name, body=None):
        status, answer = self.call(name, body)
        check(status == 200 and answer.get("code") == 200, f"{name}: {status} {answer}")
        return answer["data"]


def check(condition, message):
    if not condition:
        print("FAIL:", message)
        sys.exit(1)
