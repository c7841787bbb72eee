#!/usr/bin/env bash
# cmake/wine.sh run against a stand-in for wine that plays given outputs:
# a program runs a second time only when wine itself failed, and a test
# program passes only on its exit status and GoogleTest's verdict.
#
#   wine_run_test.sh PATH/TO/wine.sh
set -uo pipefail

wine_sh=$1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"

# The stand-in: call N prints $work/out.N and exits with $work/rc.N.
cat >"$work/bin/wine" <<'STANDIN'
#!/usr/bin/env bash
n=$(($(cat "$FAKE_WINE/calls" 2>/dev/null || echo 0) + 1))
echo "$n" >"$FAKE_WINE/calls"
cat "$FAKE_WINE/out.$n"
exit "$(cat "$FAKE_WINE/rc.$n")"
STANDIN
chmod +x "$work/bin/wine"

# What the runs print.
output() {
  case $1 in
    lost) echo "wine client error:0: recvmsg: Connection reset by peer" ;;
    passed) printf '[==========] Running 2 tests from 1 test suite.\n[  PASSED  ] 2 tests.\n' ;;
    failed) printf '[==========] Running 2 tests from 1 test suite.\n[  FAILED  ] Suite.Case\n' ;;
    lost-mid) printf '[==========] Running 2 tests from 1 test suite.\n[ RUN      ] Suite.Case\n'; output lost ;;
    no-verdict) echo '[==========] Running 2 tests from 1 test suite.' ;;
    text) echo "some program output" ;;
  esac
}

# mode  want  calls  run 1 (output:status)  run 2
cases=(
  "--gtest pass 1 passed:0"
  "--gtest pass 2 lost:1 passed:0"
  "--gtest fail 2 lost:1 lost:1"
  "--gtest fail 2 lost:1 failed:1"
  "--gtest fail 1 failed:1"
  "--gtest fail 1 failed:0"
  "--gtest fail 1 lost-mid:1"
  "--gtest fail 1 no-verdict:0"
  "--gtest fail 1 passed:3"
  "--plain pass 1 text:0"
  "--plain pass 2 lost:1 text:0"
  "--plain fail 1 text:1"
)

failures=0
for entry in "${cases[@]}"; do
  read -r mode want calls runs <<<"$entry"
  rm -rf "$work/case"
  mkdir -p "$work/case"
  n=0
  for run in $runs; do
    n=$((n + 1))
    output "${run%%:*}" >"$work/case/out.$n"
    echo "${run##*:}" >"$work/case/rc.$n"
  done
  flags=()
  [[ $mode == --gtest ]] && flags+=(--gtest)
  rc=0
  PATH="$work/bin:$PATH" FAKE_WINE="$work/case" WINEPREFIX="$work/prefix" \
    "$wine_sh" run "${flags[@]}" --log "$work/case/log" "$work/program.exe" >"$work/case/stdout" 2>&1 || rc=$?
  got=pass
  ((rc == 0)) || got=fail
  got_calls="$(cat "$work/case/calls")"
  said_retry=0
  grep -q '^RETRY program: wine itself failed' "$work/case/stdout" && said_retry=1
  if [[ $got != "$want" || $got_calls != "$calls" ]] || ((said_retry != (calls == 2))); then
    echo "FAIL [$entry]: $got after $got_calls runs (retry said: $said_retry); output:"
    sed 's/^/    /' "$work/case/stdout"
    failures=$((failures + 1))
  else
    echo "ok   [$entry]"
  fi
done
((failures == 0))
