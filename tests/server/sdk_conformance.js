// A client library of the wire format that nobody here wrote, pointed at dorvik-server: every
// call the server serves (the entity ones through the library's entity API), each answer checked against the library's own typings (every member they
// mark required is there, with its JSON type; members present have their declared types), and
// errors in the library's error shape. Run by sdk_conformance.sh with the loopback guard
// preloaded; SERVER_URL is the server's https address, SDK_DIR the installed package, SERVER_BIN
// and DB_URL the server program and its store, for the operator's command.
"use strict";
const fs = require("fs");
const path = require("path");

const sdkDir = process.env.SDK_DIR;
const serverUrl = process.env.SERVER_URL;
if (!sdkDir || !/^https:\/\/127\.0\.0\.1:\d+$/.test(serverUrl || "")) {
    console.error("sdk_conformance: SDK_DIR and a loopback https SERVER_URL are needed");
    process.exit(2);
}
if (!globalThis.__loopbackOnly) {
    console.error("sdk_conformance: run it with --require loopback_only.js");
    process.exit(2);
}
const sdk = require(sdkDir);
const { PlayFab, PlayFabClient } = sdk;
// The entity APIs the server serves, each with its typings and module of models.
const apis = {
    Client: { calls: PlayFabClient, file: "PlayFabClient.d.ts", module: "PlayFabClientModels" },
    Authentication: { calls: sdk.PlayFabAuthentication, file: "PlayFabAuthentication.d.ts", module: "PlayFabAuthenticationModels" },
    Events: { calls: sdk.PlayFabEvents, file: "PlayFabEvents.d.ts", module: "PlayFabEventsModels" },
    CloudScript: { calls: sdk.PlayFabCloudScript, file: "PlayFabCloudScript.d.ts", module: "PlayFabCloudScriptModels" },
};
// Before any call: the library's own host is never to be asked (the guard refuses it too).
PlayFab.settings.productionUrl = serverUrl;
PlayFab.settings.titleId = process.env.TITLE_ID || "D0RV1K";

// Members the typings require that the server does not fill yet, as "Call path". Each is
// reported, not failed; one that is filled is reported too, so it can leave this list.
const KNOWN_GAPS = new Set([]);

// ---- the typings ------------------------------------------------------------------------------

const typings = path.join(sdkDir, "Scripts", "typings", "PlayFab");

// The interfaces and type aliases of one `declare module NAME { ... }` block.
function readModels(file, moduleName) {
    const text = fs.readFileSync(path.join(typings, file), "utf8");
    const start = text.indexOf("declare module " + moduleName + " {");
    if (start < 0) throw new Error(moduleName + " not found in " + file);
    const body = text.slice(start);
    const models = {};
    // A body is "{}" on the same line, or members up to the closing brace at the indent.
    const iface = /export interface (\w+)(?: extends ([\w., ]+))? \{(\}|[\s\S]*?\n    \})/g;
    let m;
    while ((m = iface.exec(body))) {
        const members = [];
        for (const line of m[3].split("\n")) {
            const mm = /^\s+(\w+)(\?)?: (.+);\s*$/.exec(line);
            if (mm && !line.trim().startsWith("//")) {
                members.push({ name: mm[1], optional: !!mm[2], type: mm[3].trim() });
            }
        }
        // The result and request bases only describe the envelope, not the data.
        const bases = (m[2] || "")
            .split(",")
            .map((b) => b.trim())
            .filter((b) => b && !b.startsWith("PlayFabModule."));
        models[m[1]] = { kind: "interface", members, bases };
    }
    const alias = /(?:export )?type (\w+) = ([\s\S]*?);/g;
    while ((m = alias.exec(body))) models[m[1]] = { kind: "alias", type: m[2].replace(/\s+/g, " ") };
    return models;
}

const envelope = readModels("PlayFab.d.ts", "PlayFabModule");

// Call name -> its result model, from an API interface's signatures.
function readCalls(file, moduleName) {
    const text = fs.readFileSync(path.join(typings, file), "utf8");
    const calls = {};
    const sig = new RegExp(
        "^\\s+(\\w+)\\(\\s*request: " + moduleName + "\\.(\\w+) \\| null,\\s*callback: " +
            "PlayFabModule\\.ApiCallback<" + moduleName + "\\.(\\w+)>", "gm");
    let m;
    while ((m = sig.exec(text))) calls[m[1]] = { request: m[2], result: m[3] };
    return calls;
}
for (const api of Object.values(apis)) {
    api.models = readModels(api.file, api.module);
    api.signatures = readCalls(api.file, api.module);
}

// The JSON type a TypeScript type stands for, as the check needs it.
function jsonKind(value) {
    if (value === null) return "null";
    if (Array.isArray(value)) return "array";
    return typeof value;  // "string", "number", "boolean", "object"
}

// Checks `value` against TypeScript type `type`, adding one row per member looked at.
function check(value, type, where, rows, pool) {
    type = type.trim();
    if (type === "any") return;
    const union = splitUnion(type);
    if (union.length > 1) {
        const wanted = union.filter((t) => t !== "null");
        if (value === null && union.includes("null")) return;
        // String-literal unions (enums) and "A | B" of simple types.
        if (wanted.every((t) => /^".*"$/.test(t))) {
            expect(rows, where, "string (one of " + wanted.join(" ") + ")", wanted.includes(JSON.stringify(value)), value);
            return;
        }
        expect(rows, where, type, wanted.some((t) => simpleMatches(value, t)), value);
        return;
    }
    if (type.endsWith("[]")) {
        if (!expect(rows, where, "array", Array.isArray(value), value)) return;
        value.forEach((v, i) => check(v, type.slice(0, -2), where + "[]", i === 0 ? rows : [], pool));
        return;
    }
    const map = /^\{ \[key: string\]: (.+) \}$/.exec(type);
    if (map) {
        if (!expect(rows, where, "object", jsonKind(value) === "object", value)) return;
        for (const [k, v] of Object.entries(value)) check(v, map[1], where + "{}", rows, pool);
        return;
    }
    if (["string", "number", "boolean"].includes(type)) {
        expect(rows, where, type, jsonKind(value) === type, value);
        return;
    }
    const model = pool[type];
    if (!model) {
        expect(rows, where, "known type " + type, false, value);
        return;
    }
    if (model.kind === "alias") return check(value, model.type, where, rows, pool);
    if (!expect(rows, where, "object", jsonKind(value) === "object", value)) return;
    for (const base of model.bases) check(value, base, where, rows, pool);
    for (const member of model.members) {
        const at = where ? where + "." + member.name : member.name;
        const v = value[member.name];
        if (v === undefined) {
            if (!member.optional) rows.push({ where: at, type: member.type, ok: false, got: "missing" });
            continue;
        }
        if (member.optional && v === null) continue;
        const before = rows.length;
        check(v, member.type, at, rows, pool);
        if (!member.optional && rows.length === before) rows.push({ where: at, type: member.type, ok: true });
    }
}

function splitUnion(type) {
    const parts = [];
    let depth = 0;
    let cur = "";
    for (const ch of type) {
        if (ch === "{" || ch === "<" || ch === "(") depth++;
        if (ch === "}" || ch === ">" || ch === ")") depth--;
        if (ch === "|" && depth === 0) {
            parts.push(cur.trim());
            cur = "";
        } else cur += ch;
    }
    parts.push(cur.trim());
    return parts.filter((p) => p);
}

function simpleMatches(value, type) {
    if (/^".*"$/.test(type)) return JSON.stringify(value) === type;
    if (["string", "number", "boolean"].includes(type)) return jsonKind(value) === type;
    return jsonKind(value) === "object";
}

function expect(rows, where, type, ok, value) {
    if (!ok) rows.push({ where: where || "(data)", type, ok: false, got: jsonKind(value) });
    return ok;
}

// ---- the calls ----------------------------------------------------------------------------------

const run = Date.now().toString(36);
const state = {};
let failures = 0;
const table = [];

function callSdk(name, request, api = "Client") {
    return new Promise((resolve) => {
        try {
            apis[api].calls[name](request, (error, result) => resolve({ error, result }));
        } catch (e) {
            resolve({ thrown: e });
        }
    });
}

// The operator's command (dorvik-server admin) on the server's store.
function operator(...args) {
    require("child_process").execFileSync(process.env.SERVER_BIN, ["admin", "--db", process.env.DB_URL, ...args], { stdio: "pipe", timeout: 30000 });
}

function fail(what) {
    failures++;
    console.log("FAIL " + what);
}

// One call that must succeed; its data is checked against the typings of its API.
async function ok(name, request, api = "Client") {
    const sig = apis[api].signatures[name];
    if (!sig) return fail(name + ": not in the library's " + api + " typings");
    const { error, result, thrown } = await callSdk(name, request, api);
    if (thrown) return fail(name + ": the library threw " + thrown);
    if (error) return fail(name + ": " + JSON.stringify(error));
    if (result.code !== 200 || result.status !== "OK") fail(name + ": envelope " + JSON.stringify(result).slice(0, 200));
    const rows = [];
    check(result.data, sig.result, "", rows, apis[api].models);
    for (const row of rows) {
        const key = name + " " + row.where;
        const gap = KNOWN_GAPS.has(key);
        table.push({ call: name, ...row, gap });
        if (!row.ok && !gap) fail(`${key}: want ${row.type}, got ${row.got}`);
        if (row.ok && gap) console.log(`known gap filled, prune it from KNOWN_GAPS: ${key}`);
    }
    if (!rows.some((r) => !r.ok)) table.push({ call: name, where: "(data)", type: sig.result, ok: true });
    return result.data;
}

// One call that must fail with this error; the error is checked against the library's shape.
async function err(name, request, error, code, raw, api = "Client") {
    const { error: e, result, thrown } = raw ? await raw() : await callSdk(name, request, api);
    if (thrown) return fail(name + ": the library threw " + thrown);
    if (!e) return fail(`${name}: answered ${JSON.stringify(result).slice(0, 200)}, not ${error}`);
    const rows = [];
    check(e, "IPlayFabError", "", rows, envelope);
    for (const row of rows) if (!row.ok) fail(`${name} error ${row.where}: want ${row.type}, got ${row.got}`);
    if (e.error !== error || e.errorCode !== code) fail(`${name}: ${e.error} ${e.errorCode}, not ${error} ${code}`);
    table.push({ call: name, where: "error " + error, type: "IPlayFabError", ok: rows.every((r) => r.ok) });
}

async function main() {
    const title = PlayFab.settings.titleId;
    // A friend to have: another player with a name and a score.
    const friend = await ok("LoginWithCustomID", { CustomId: "sdk-friend-" + run, CreateAccount: true });
    if (!friend) return;
    state.friendId = friend.PlayFabId;
    await ok("UpdateUserTitleDisplayName", { DisplayName: "Friend" + run });
    await ok("UpdatePlayerStatistics", { Statistics: [{ StatisticName: "TopScore", Value: 70 }] });
    await ok("LoginWithAndroidDeviceID", { AndroidDeviceId: "sdk-android-" + run, OS: "14", AndroidDevice: "Pixel", CreateAccount: true });
    await ok("LoginWithGameCenter", { PlayerId: "G:sdk-" + run, CreateAccount: true });

    const me = await ok("LoginWithCustomID", { CustomId: "sdk-me-" + run, CreateAccount: true });
    if (!me) return;
    // Read-only data as only the service writes it: the operator's command, on the store the
    // server runs on.
    const rank = "gold-" + run;
    try {
        operator("read-only-data", "set", me.PlayFabId, "Rank", rank);
        operator("read-only-data", "set", state.friendId, "Rank", "silver", "--public");
    } catch (e) {
        fail("the operator's read-only-data set: " + e.message);
    }
    await ok("LinkCustomID", { CustomId: "sdk-me-linked-" + run, ForceLink: false });
    await ok("UpdateUserTitleDisplayName", { DisplayName: "Me" + run });
    await ok("GetAccountInfo", {});
    await ok("GetAccountInfo", { PlayFabId: state.friendId });
    await ok("GetAccountInfo", { TitleDisplayName: "Friend" + run });
    await ok("UpdateUserData", { Data: { save: JSON.stringify({ version: 3 }), gone: null }, Permission: "Private" });
    await ok("UpdateUserData", { Data: { shown: "yes" }, Permission: "Public" });
    await ok("GetUserData", {});
    await ok("GetUserData", { Keys: ["save"] });
    const data = await ok("GetUserData", {});
    if (data) {
        const unchanged = await ok("GetUserData", { IfChangedFromDataVersion: data.DataVersion });
        if (unchanged && Object.keys(unchanged.Data || {}).length !== 0) fail("GetUserData: sent again unchanged");
    }
    await ok("UpdatePlayerStatistics", { Statistics: [{ StatisticName: "TopScore", Value: 120 }, { StatisticName: "Coin", Value: 5 }] });
    await ok("GetLeaderboard", { StatisticName: "TopScore", StartPosition: 0, MaxResultsCount: 10 });
    await ok("GetLeaderboard", { StatisticName: "TopScore", StartPosition: 0, MaxResultsCount: 10, ProfileConstraints: { ShowDisplayName: true, ShowCreated: true } });
    await ok("GetLeaderboardAroundPlayer", { StatisticName: "TopScore", MaxResultsCount: 5 });
    await ok("AddFriend", { FriendPlayFabId: state.friendId });
    await ok("GetFriendsList", {});
    await ok("GetFriendsList", { ProfileConstraints: { ShowDisplayName: true, ShowLastLogin: true } });
    await ok("SetFriendTags", { FriendPlayFabId: state.friendId, Tags: ["wingman"] });
    await ok("GetFriendLeaderboard", { StatisticName: "TopScore", StartPosition: 0, MaxResultsCount: 10 });
    await ok("RemoveFriend", { FriendPlayFabId: state.friendId });
    await ok("GetTitleData", {});
    await ok("GetTitleData", { Keys: ["Coupon", "minVersion"] });
    await ok("GetTitleNews", { Count: 5 });
    await ok("GetTime", {});
    await ok("RedeemCoupon", { CouponCode: "WELCOME500" });
    await ok("ExecuteCloudScript", { FunctionName: "helloWorld", FunctionParameter: {} });
    const download = await ok("GetContentDownloadUrl", { Key: process.env.CONTENT_KEY });
    if (download && download.URL) {
        // The address handed out is this server's own, over the same TLS.
        const body = await new Promise((resolve) =>
            require("https")
                .get(download.URL, (res) => {
                    let text = "";
                    res.on("data", (d) => (text += d));
                    res.on("end", () => resolve(res.statusCode + " " + text.trim()));
                })
                .on("error", (e) => resolve("error " + e.message)));
        if (body !== "200 hello from the content store") fail("the download address " + download.URL + ": " + body);
    }
    await ok("WriteTitleEvent", { EventName: "sdk_conformance", Body: { run } });

    // The other common calls, on this player and on the friend.
    await ok("GetPlayerProfile", {});
    await ok("GetPlayerProfile", { PlayFabId: state.friendId, ProfileConstraints: { ShowDisplayName: true, ShowCreated: true, ShowLastLogin: true } });
    await ok("GetPlayerStatistics", {});
    await ok("GetPlayerStatistics", { StatisticNames: ["TopScore"] });
    const combined = await ok("GetPlayerCombinedInfo", {
        InfoRequestParameters: {
            GetUserAccountInfo: true, GetUserData: true, GetUserReadOnlyData: true, GetPlayerStatistics: true,
            GetTitleData: true, GetPlayerProfile: true,
            ProfileConstraints: { ShowDisplayName: true, ShowCreated: true, ShowLastLogin: true },
        },
    });
    if (combined && !(combined.InfoResultPayload && combined.InfoResultPayload.UserReadOnlyData))
        fail("GetPlayerCombinedInfo: no UserReadOnlyData: " + JSON.stringify(combined).slice(0, 200));
    await ok("GetPlayerCombinedInfo", { PlayFabId: state.friendId, InfoRequestParameters: { GetUserData: true, GetPlayerProfile: true } });
    const catalog = await ok("GetCatalogItems", {});
    if (catalog && !(catalog.Catalog || []).some((item) => item.ItemId === "coupon500"))
        fail("GetCatalogItems: the coupon's item is not in the catalog: " + JSON.stringify(catalog).slice(0, 200));
    const inventory = await ok("GetUserInventory", {});
    if (inventory && !(inventory.Inventory || []).some((item) => item.ItemId === "coupon500"))
        fail("GetUserInventory: the redeemed item is missing: " + JSON.stringify(inventory).slice(0, 200));
    const readOnly = await ok("GetUserReadOnlyData", {});
    if (readOnly && (!readOnly.Data || readOnly.Data.Rank?.Value !== rank))
        fail("GetUserReadOnlyData: not what the operator set: " + JSON.stringify(readOnly).slice(0, 200));
    const friendsData = await ok("GetUserReadOnlyData", { PlayFabId: state.friendId, Keys: ["Rank"] });
    if (friendsData && friendsData.Data?.Rank?.Value !== "silver")
        fail("GetUserReadOnlyData: the friend's public key: " + JSON.stringify(friendsData).slice(0, 200));

    // A login that asks for everything the server keeps: the payload as the typings have it.
    await ok("LoginWithCustomID", {
        CustomId: "sdk-me-linked-" + run,  // the id LinkCustomID put in the first one's place
        InfoRequestParameters: {
            GetUserAccountInfo: true, GetUserData: true, GetUserReadOnlyData: true, GetPlayerStatistics: true,
            GetTitleData: true, TitleDataKeys: ["minVersion"], GetPlayerProfile: true,
        },
    });

    // The entity calls, through the library's entity API with the entity token of the login:
    // the ticket is put away, so the token is all the library has to send.
    if (!(me.EntityToken && me.EntityToken.EntityToken)) fail("the login has no EntityToken");
    const ticket = PlayFab._internalSettings.sessionTicket;
    PlayFab._internalSettings.sessionTicket = null;
    const token = await ok("GetEntityToken", {}, "Authentication");
    if (token && token.Entity && token.Entity.Id !== me.PlayFabId) fail("GetEntityToken: another entity " + JSON.stringify(token.Entity));
    await ok("WriteEvents", {
        Events: [
            { EventNamespace: "custom.dorvik", Name: "sdk_conformance", Payload: { run } },
            { EventNamespace: "custom.dorvik", Name: "sdk_conformance_empty" },
        ],
    }, "Events");
    const fn = await ok("ExecuteFunction", { FunctionName: "addNumbers", FunctionParameter: { a: 2, b: 3 } }, "CloudScript");
    if (fn && !(fn.FunctionResult && fn.FunctionResult.sum === 5)) fail("ExecuteFunction: " + JSON.stringify(fn).slice(0, 200));
    await err("WriteEvents", { Events: [] }, "InvalidParams", 1000, null, "Events");
    const entityToken = PlayFab._internalSettings.entityToken;
    PlayFab._internalSettings.entityToken = "not-a-token";
    await err("ExecuteFunction", { FunctionName: "addNumbers" }, "InvalidSessionTicket", 1100, null, "CloudScript");
    PlayFab._internalSettings.entityToken = entityToken;
    PlayFab._internalSettings.sessionTicket = ticket;

    // Errors, in the library's error shape.
    await err("RedeemCoupon", { CouponCode: "WELCOME500" }, "CouponAlreadyRedeemed", 1226);
    await err("RedeemCoupon", { CouponCode: "NO-SUCH-" + run }, "CouponCodeNotFound", 1016);
    await err("RemoveFriend", { FriendPlayFabId: state.friendId }, "UserNotFriend", 1272);
    await err("UpdateUserTitleDisplayName", { DisplayName: "x" }, "InvalidParams", 1000);
    await err("UpdateUserTitleDisplayName", { DisplayName: "Friend" + run }, "NameNotAvailable", 1058);
    await err("UpdateUserData", { Data: Object.fromEntries([...Array(11).keys()].map((i) => ["k" + i, "v"])) }, "TooManyKeys", 1147);
    // The library fills TitleId from its settings whatever the request says.
    PlayFab.settings.titleId = "NOSUCH";
    await err("LoginWithCustomID", { CustomId: "sdk-x-" + run, CreateAccount: true }, "InvalidTitleId", 1004);
    PlayFab.settings.titleId = title;
    await err("NoSuchCall", null, "InvalidAPIEndpoint", 1131, () =>
        new Promise((resolve) =>
            PlayFab.MakeRequest(PlayFab.GetServerUrl() + "/Client/NoSuchCall", {}, "X-Authorization",
                PlayFab._internalSettings.sessionTicket, (error, result) => resolve({ error, result }))));
    PlayFab._internalSettings.sessionTicket = "not-a-ticket";
    await err("GetTime", {}, "InvalidSessionTicket", 1100);
}

main()
    .catch((e) => fail("unexpected: " + (e && e.stack ? e.stack : e)))
    .finally(() => {
        console.log("call                         | member                              | JSON type     | result");
        for (const row of table) {
            const result = row.ok ? "ok" : row.gap ? "known gap (" + row.got + ")" : "FAIL (" + row.got + ")";
            console.log(`${row.call.padEnd(28)} | ${(row.where || "(data)").padEnd(35)} | ${String(row.type).slice(0, 13).padEnd(13)} | ${result}`);
        }
        const calls = new Set(table.map((r) => r.call));
        // Every call the server serves is one this test made.
        if (process.env.CALLS_DEF) {
            const served = [...fs.readFileSync(process.env.CALLS_DEF, "utf8").matchAll(/^DORVIK_WIRE_CALL\((\w+),/gm)].map((m) => m[1]);
            for (const name of served) if (!calls.has(name)) fail(name + ": served, but never called here");
        }
        console.log(`sdk_conformance: ${calls.size} calls, ${table.length} checks, ${failures} failed`);
        process.exitCode = failures === 0 ? 0 : 1;
    });
