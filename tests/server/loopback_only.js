// Preloaded (node --require) by the client conformance test: every socket and name look-up this
// process makes must stay on this machine, so a client library's built-in production host can
// never be reached, not even by a DNS query. Anything else throws before a packet leaves.
"use strict";
const net = require("net");
const dns = require("dns");
const dgram = require("dgram");

function loopback(host) {
    if (host === undefined || host === null || host === "" || host === "localhost") return true;
    const h = String(host).replace(/^\[|\]$/g, "");
    if (net.isIPv4(h)) return h.startsWith("127.");
    if (net.isIPv6(h)) return h === "::1" || /^::ffff:127\./i.test(h);
    return false;
}

globalThis.__loopbackOnly = true;  // the test refuses to run without this guard
let refusals = 0;
process.on("exit", () => {
    if (refusals > 0) process.exitCode = 1;  // even where a caller swallowed the error
});

function refuse(what) {
    refusals += 1;
    const err = new Error("loopback_only: refused " + what);
    err.code = "ELOOPBACKONLY";
    process.stderr.write(err.message + "\n");
    throw err;
}

const connect = net.Socket.prototype.connect;
net.Socket.prototype.connect = function (...args) {
    let options = args[0];
    if (Array.isArray(options)) options = options[0];  // Node's internal normalised form
    let host;
    if (options !== null && typeof options === "object") {
        if (options.path) return connect.apply(this, args);  // a local socket file
        host = options.host;
    } else if (typeof options === "number" || typeof options === "string") {
        if (typeof options === "string" && !/^\d+$/.test(options)) return connect.apply(this, args);
        host = args[1];
    }
    if (!loopback(host)) refuse("a connection to " + host);
    return connect.apply(this, args);
};

// The test has no use for UDP: none at all, so no datagram can leave either.
dgram.createSocket = () => refuse("a UDP socket");

for (const Resolver of [dns.Resolver, dns.promises && dns.promises.Resolver]) {
    if (!Resolver) continue;
    for (const name of ["resolve", "resolve4", "resolve6", "resolveAny", "reverse"]) {
        const original = Resolver.prototype[name];
        if (!original) continue;
        Resolver.prototype[name] = function (host, ...rest) {
            if (!loopback(host)) refuse("a look-up of " + host);
            return original.call(this, host, ...rest);
        };
    }
}

for (const name of ["lookup", "resolve", "resolve4", "resolve6", "resolveAny"]) {
    const original = dns[name];
    dns[name] = function (host, ...rest) {
        if (!loopback(host)) refuse("a look-up of " + host);
        return original.call(this, host, ...rest);
    };
    if (dns.promises && dns.promises[name]) {
        const p = dns.promises[name];
        dns.promises[name] = function (host, ...rest) {
            if (!loopback(host)) refuse("a look-up of " + host);
            return p.call(this, host, ...rest);
        };
    }
}
