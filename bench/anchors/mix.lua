-- The game's call mix for wrk, one connection per wrk thread (run with -t equal to -c): each
-- connection logs in as a seeded player, then replays a session: account, title data, news and
-- record, then three runs of a score, the top page, the page around the player, the record
-- read and the record write; then the next session as another player.
-- Environment: PLAYERS (seeded players "bench-0" ...), TITLE (title id), ONLY (one call name:
-- the login, then only that call, e.g. ONLY=GetTime). A call that fails shows in wrk's count of
-- non-2xx answers, which the caller checks. RATE: requests per second for each connection, on a
-- fixed schedule (a late answer is caught up at once, so waiting is not hidden); unset: each
-- request as soon as the last is answered. At the end it prints one line "calls: read P50 P99
-- write P50 P99" (ms; writes are the login, the score and the record), timed from the request's
-- making, which wrk does just before sending it, to its answer.
local ffi = require("ffi")
ffi.cdef [[
  typedef struct { long tv_sec; long tv_nsec; } anchor_timespec;
  int clock_gettime(int clock, anchor_timespec* ts);
]]
local ts = ffi.new("anchor_timespec")
local function now_ms()
  ffi.C.clock_gettime(1, ts)  -- CLOCK_MONOTONIC
  return tonumber(ts.tv_sec) * 1000 + tonumber(ts.tv_nsec) / 1e6
end
local players = tonumber(os.getenv("PLAYERS") or "1000")
local title = os.getenv("TITLE") or "D0RV1K"
local only = os.getenv("ONLY")
local record = string.rep("r", 2048)

local session = {
  {"GetAccountInfo", "{}"},
  {"GetTitleData", "{}"},
  {"GetTitleNews", '{"Count":10}'},
  {"GetUserData", "{}"},
}
for run = 1, 3 do
  session[#session + 1] = {"UpdatePlayerStatistics", "SCORE"}
  session[#session + 1] = {"GetLeaderboard", '{"StatisticName":"TopScore","StartPosition":0,"MaxResultsCount":100}'}
  session[#session + 1] = {"GetLeaderboardAroundPlayer", '{"StatisticName":"TopScore","MaxResultsCount":10}'}
  session[#session + 1] = {"GetUserData", '{"Keys":["REAL_SAVE"]}'}
  session[#session + 1] = {"UpdateUserData", '{"Data":{"REAL_SAVE":"' .. string.char(96 + run) .. record:sub(2) .. '"}}'}
end

local ticket = nil
local step = 0
local counter = 0
local threads = {}
local writes = {UpdatePlayerStatistics = true, UpdateUserData = true}
-- This connection's latencies (ms) by kind, and the request in flight.
reads_ms, writes_ms = {}, {}
local sent, sent_write = nil, false

function setup(thread)
  counter = counter + 1
  thread:set("seed", counter)
  threads[#threads + 1] = thread
end

function init(args)
  math.randomseed(tonumber(seed or 1) * 7919)
end

local rate = tonumber(os.getenv("RATE") or "0")
if rate > 0 then
  local interval = 1000 / rate
  local due = nil
  -- wrk asks before each request after the first how many milliseconds to wait; its timer
  -- counts whole ones, so the remainder is carried to the next request.
  function delay()
    local now = now_ms()
    if due == nil then due = now + math.random() * interval end  -- spread the connections
    local wait = due - now
    due = due + interval
    if wait <= 0 then return 0 end
    local whole = math.floor(wait)
    if math.random() < wait - whole then whole = whole + 1 end
    return whole
  end
end

local function login()
  local who = math.random(0, players - 1)
  return wrk.format("POST", "/Client/LoginWithCustomID",
    {["Content-Type"] = "application/json"},
    '{"TitleId":"' .. title .. '","CustomId":"bench-' .. who .. '","CreateAccount":true}')
end

function request()
  sent = now_ms()
  sent_write = ticket == nil
  if ticket == nil then return login() end
  local name, body
  if only then
    name, body = only, "{}"
  else
    name, body = session[step + 1][1], session[step + 1][2]
  end
  sent_write = writes[name] == true
  if body == "SCORE" then
    -- The coin balance: the best-score board takes only checked runs.
    body = '{"Statistics":[{"StatisticName":"Coin","Value":' .. math.random(0, 6000) .. '}]}'
  end
  return wrk.format("POST", "/Client/" .. name,
    {["Content-Type"] = "application/json", ["X-Authorization"] = ticket}, body)
end

function response(status, headers, body)
  if sent then
    local into = sent_write and writes_ms or reads_ms
    into[#into + 1] = now_ms() - sent
    sent = nil
  end
  if ticket == nil then
    ticket = body:match('"SessionTicket"%s*:%s*"([^"]+)"')
    if ticket == nil then error("login failed: " .. status .. " " .. body:sub(1, 200)) end
    return
  end
  if not only then
    step = step + 1
    if step >= #session then
      step = 0
      ticket = nil
    end
  end
end

local function percentiles(list)
  if #list == 0 then return "- -" end
  table.sort(list)
  local function at(q) return list[math.max(1, math.ceil(#list * q))] end
  return string.format("%.3f %.3f", at(0.5), at(0.99))
end

function done(summary, latency, requests)
  local all_reads, all_writes = {}, {}
  for _, thread in ipairs(threads) do
    for _, v in ipairs(thread:get("reads_ms") or {}) do all_reads[#all_reads + 1] = v end
    for _, v in ipairs(thread:get("writes_ms") or {}) do all_writes[#all_writes + 1] = v end
  end
  io.write("calls: read ", percentiles(all_reads), " write ", percentiles(all_writes), "\n")
end
