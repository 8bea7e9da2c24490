# Sourced by the benchmarks that drive the real program under Xvfb, openbox and WebKitWebDriver, so that each of
# them enters the same kind of session the end-to-end runs use. Needs `here` (the bench folder) set by the caller.

# bench_session_enter SCRIPT BINARY: outside the session, installs the WebDriver client of tests/e2e (once, and
# again only when its lock file is newer than the copy npm keeps of the lock file it installed from) and runs
# SCRIPT again inside a virtual X server and a session bus of its own; inside the session it returns at once.
bench_session_enter() {
  if [ -n "${TESMO_BENCH_INNER:-}" ]; then return 0; fi
  local e2e="$here/../tests/e2e"
  if [ ! -f "$e2e/node_modules/.package-lock.json" ] || [ "$e2e/package-lock.json" -nt "$e2e/node_modules/.package-lock.json" ]; then
    (cd "$e2e" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
  export TESMO_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$1" "$2"
}

# bench_session_start: starts openbox and a WebKitWebDriver on a free port and waits until the driver answers.
# Sets `wm` and `driver` (their pids, for the caller's exit trap) and exports TESMO_WEBDRIVER_URL.
bench_session_start() {
  openbox >/dev/null 2>&1 &
  wm=$!
  local port
  port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
  WebKitWebDriver --port="$port" >/dev/null 2>&1 &
  driver=$!
  for _ in $(seq 50); do
    node -e 'fetch(process.argv[1]).then(r=>process.exit(r.ok?0:1),()=>process.exit(1))' "http://127.0.0.1:$port/status" && break
    sleep 0.1
  done
  export TESMO_WEBDRIVER_URL="http://127.0.0.1:$port"
}
