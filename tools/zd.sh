#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds, and runs the program
# or the tests. Usage: tools/zd.sh run | test
# Run it as an ordinary user: only the package installation asks for root
# (through sudo); the build and the program run as the user who called it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZD_BUILD_DIR:-$here/build}"
jobs="$(nproc)"

packages=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev lld
  qt6-base-dev qt6-base-dev-tools libgl-dev
  pkexec
  libavcodec-dev libavformat-dev libavdevice-dev libavfilter-dev libswscale-dev
  libswresample-dev libavutil-dev
  libudev-dev libasound2-dev libcurl4-openssl-dev nlohmann-json3-dev zlib1g-dev libarchive-dev
  libmicrohttpd-dev libavahi-client-dev avahi-daemon avahi-utils dbus iproute2 chromium curl
  libfreetype-dev libfontconfig-dev fontconfig nginx libnginx-mod-rtmp ca-certificates
  stunnel4 openssl
  libobs-dev xvfb xauth ffmpeg locales tzdata libx11-dev libxcb1-dev libxext-dev xdg-utils openbox
  obs-studio python3 python3-websocket libgl1-mesa-dri libegl-mesa0
  desktop-file-utils appstream dpkg-dev file
  libpulse-dev pulseaudio pulseaudio-utils libdbus-1-dev rtkit
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
      if ! command -v sudo > /dev/null; then
        echo "missing packages: ${missing[*]}; install them as root, or install sudo" >&2
        exit 1
      fi
      sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  fi
}

# Started through sudo: the packages are installed as root, then everything
# else runs as the user who called sudo, so that the build folder and every
# file the program writes belong to that user.
as_calling_user() {
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    install_packages
    exec sudo -u "$SUDO_USER" -H -- bash "${BASH_SOURCE[0]}" "$@"
  fi
}

configure_build() {
  local dir="$1"; shift
  cmake -S "$here" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

# Configures, then builds only the named targets.
configure_build_targets() {
  local dir="$1" targets="$2"; shift 2
  cmake -S "$here" -B "$dir" -G Ninja "$@"
  # shellcheck disable=SC2086 # the targets are words
  cmake --build "$dir" -j "$jobs" --target $targets
}

# Each test's time limit is its TIMEOUT property (ZD_TEST_TIMEOUT in
# tests/CMakeLists.txt), for ctest's own limit as well. ctest counts a program
# with skipped functions as passed, so the skips are checked after it.
run_tests() {
  local dir="$1"; shift
  local status=0
  rm -f "$dir/Testing/Temporary/LastTest.log"
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" "$@") || status=$?
  check_skips "$dir" || status=1
  return "$status"
}

# A test function may skip only for a condition of the machine that no
# package changes, and for want of root only when the tests run without it:
# README.md (Tests) lists each reason with the tests that may skip for it. Any
# other skip (a program the packages install but missing, a probe that
# failed, a listed reason in a test not listed with it) fails the stage,
# naming the test and the reason, and so does a Qt Test program whose output
# ends without its Totals line (crashed or killed after printing some lines).
# ctest's log holds every test's whole output, passed or not.
check_skips() {
  python3 "$here/tools/skipcheck.py" "$here/README.md" "$1/Testing/Temporary/LastTest.log"
}

# The names a sanitizer stage's list of tests spells out, one a line, each
# group expanded: "^(a_(b|c)|d_.*)$" gives a_b, a_c and d_.*.
list_alternatives() {
  python3 - "$1" <<'PY'
import sys

def split(text):
    parts, depth, part = [], 0, ""
    for ch in text:
        depth += {"(": 1, ")": -1}.get(ch, 0)
        if ch == "|" and depth == 0:
            parts.append(part)
            part = ""
        else:
            part += ch
    return parts + [part]

def expand(text):
    start = text.find("(")
    if start < 0:
        return [text]
    depth = 0
    for end in range(start, len(text)):
        depth += {"(": 1, ")": -1}.get(text[end], 0)
        if depth == 0:
            break
    heads = [text[:start] + alt for group in split(text[start + 1:end]) for alt in expand(group)]
    return [head + tail for head in heads for tail in expand(text[end + 1:])]

regex = sys.argv[1]
if "\\" in regex or not (regex.startswith("^") and regex.endswith("$")):
    sys.exit("cannot read the list " + regex)
for alternative in expand(regex[1:-1]):
    print(alternative)
PY
}

# A name in a sanitizer stage's list that matches no test of its build (a
# test renamed or moved, or of a folder that build leaves out) would drop out
# of the stage unnoticed: the stage fails instead, naming it.
check_test_list() {
  local dir="$1" list="$2" names alternatives alternative unmatched=0
  names="$(cd "$dir" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')"
  alternatives="$(list_alternatives "$list")" || return 1
  while read -r alternative; do
    if ! grep -Eqx -- "$alternative" <<< "$names"; then
      echo "the stage's list of tests names $alternative, which matches no test of $dir" >&2
      unmatched=1
    fi
  done <<< "$alternatives"
  return "$unmatched"
}

# A build configured by hand, or by an IDE, may use CMake's default
# generator, Unix Makefiles, which does not make an output's folder before
# its command as Ninja does, and which copies a custom command into the rules
# of every target that names its output, so that with make -j two targets
# may write one file at once while a third reads it. The tree is configured
# with it; the compiler's macros that every test program's moc reads must be
# made by one target's rules alone; then two test programs' moc files,
# commands that write into folders of the build's own, are made side by side
# with the rules it wrote, as make -j makes them once the targets they wait
# for are built (the whole build would take as long again as the Ninja one).
check_makefiles_build() {
  local dir="$build-makefiles" makers rules moc pids=() status=0
  # The files of an earlier run would hide a configuration that no longer
  # makes them.
  rm -rf "$dir"/tests/*_moc "$dir/tests/zd_moc_predefs.h"
  mkdir -p "$dir"
  cmake -S "$here" -B "$dir" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    > "$dir/configure.log" || { cat "$dir/configure.log" >&2; return 1; }
  makers="$(grep -l '^tests/zd_moc_predefs\.h:' $(find "$dir/tests/CMakeFiles" -name build.make) \
    2> /dev/null || true)"
  if [ "$(grep -c . <<< "$makers")" -ne 1 ]; then
    echo "the rules of $(grep -c . <<< "$makers") targets in $dir make tests/zd_moc_predefs.h;" \
      "make -j would run them at once" >&2
    return 1
  fi
  (cd "$dir" && make -f "${makers#"$dir"/}" tests/zd_moc_predefs.h)
  for rules in $(find "$dir/tests/CMakeFiles" -path '*_tst_*.dir/build.make' | sort | sed -n 1,2p); do
    moc="$(sed -n 's|^\(tests/[^:]*_moc/[^:]*\.moc\):.*|\1|p' "$rules" | sed -n 1p)"
    if [ -z "$moc" ]; then
      echo "no test program's moc rule in $rules" >&2
      return 1
    fi
    (cd "$dir" && make -f "${rules#"$dir"/}" "$moc") &
    pids+=("$!")
  done
  [ "${#pids[@]}" -eq 2 ] || { echo "fewer than two test programs in $dir" >&2; status=1; }
  for pid in "${pids[@]}"; do
    wait "$pid" || status=1
  done
  return "$status"
}

# Times each stage, so that a slow one shows in CI's log.
stage() {
  local name="$1" start=$SECONDS; shift
  echo "== stage $name"
  "$@"
  echo "== stage $name took $((SECONDS - start)) s"
}

# AddressSanitizer and UBSan where outside bytes are read: the engine, its
# inner classes and devices, the agent and the capture server, the OBS
# plug-in's pipe and header readers, the sound against picture tests, and the
# application's readers of its files (settings, lists, scene files and their
# movie and picture lists, the live panel's scene menu, schedules, servers)
# and of replies from the web (version, news). -O1: a sanitized -O0 engine
# cannot keep the pace of the recordings the tests time. Line tables only, as
# in the ThreadSanitizer stage: the reports' stacks (inlined calls included)
# read the same, and the build and its links are quicker.
asan_tests='^((engine|engine_media|engine_devices|agent|obsplugin|sync)_.*'
asan_tests+='|foundation_tst_(qmyinifile|qmystoredfile|settings|globalsettings|cnetwork|cpublic)'
asan_tests+='|filters_tst_(filterengine|qmyfilters)|scenes_tst_(scenefile|scenestore|sceneeditors)'
asan_tests+='|schedule_tst_(qmyfileshelper|qmytimerhelper)|shell_tst_(updatecheck|checkadthread|singleinstance)'
asan_tests+='|capture_tst_(recordkeeper|qdudmanagerdlg)'
asan_tests+='|live_tst_(qmyservershelper|liveserveraddresshelper|qmylivebar))$'
run_address_sanitizer() {
  local dir="$build-asan"
  configure_build_targets "$dir" zd_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZD_SANITIZE=ON \
    -DZD_WERROR=ON -DZD_ENGINE_ONLY=OFF -DZD_BUILD_BENCH=OFF -DZD_TEST_SELECT="$asan_tests" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1"
  check_test_list "$dir" "$asan_tests"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_tests "$dir"
}

# The engine's tests whose threads meet (live with its recording, share,
# devices, statistics, sound), once more under ThreadSanitizer, with the
# frame pool's hand-over of a picture's memory between threads and the
# recorder's frame-code tests with their time bounds widened
# (ZD_TEST_TIME_SCALE): only those are built, to keep CI's time.
tsan_tests='^(engine_tst_(engineshare|enginedevices|enginelivecanvas|enginestats|enginesound)'
tsan_tests+='|engine_media_tst_(enginelive|recorder|framepool))$'
run_thread_sanitizer() {
  local dir="$build-tsan"
  # -O1 and line tables only: quicker to build, and enough for the reports'
  # stacks.
  configure_build_targets "$dir" zd_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZD_TSAN=ON \
    -DZD_WERROR=ON -DZD_ENGINE_ONLY=ON -DZD_BUILD_BENCH=OFF -DZD_TEST_SELECT="$tsan_tests" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1"
  check_test_list "$dir" "$tsan_tests"
  # Qt's own event dispatcher, not GLib's: GLib hands memory between Qt's
  # threads under locks ThreadSanitizer does not see, and a line leaving out
  # its reports would leave out the slots and timers that GLib runs too.
  QT_NO_GLIB=1 \
    TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 second_deadlock_stack=1 suppressions=$here/tools/tsan.supp" \
    run_tests "$dir"
}

# One fuzz target for $3 seconds. Its lines are printed at once when it ends,
# so that targets run side by side never mix their output.
fuzz_one() {
  local dir="$1" f="$2" secs="$3" name corpus
  name="$(basename "$f")"
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  [ -d "$here/tests/fuzz/seeds/$name" ] && cp -n "$here/tests/fuzz/seeds/$name"/* "$corpus"/ 2>/dev/null || true
  local dict=()
  [ -f "$here/tests/fuzz/dicts/$name.dict" ] && dict=(-dict="$here/tests/fuzz/dicts/$name.dict")
  if QT_QPA_PLATFORM=offscreen "$f" -max_total_time="$secs" -rss_limit_mb=4096 \
       "${dict[@]}" -artifact_prefix="$dir/" "$corpus" > "$dir/$name.log" 2>&1; then
    printf '== %s for %ss\n%s\n' "$name" "$secs" "$(tail -n 1 "$dir/$name.log")"
  else
    printf '== %s for %ss\n%s found a crash:\n%s\n' "$name" "$secs" "$name" \
      "$(tail -n 60 "$dir/$name.log")"
    return 1
  fi
}

# clang with libFuzzer, AddressSanitizer and UBSan. Line tables only: enough
# for the stacks of a crash's report, and quicker to build and link.
run_fuzzers() {
  local dir="$build-fuzz"
  CC=clang CXX=clang++ configure_build_targets "$dir" zd_fuzzers -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZD_WERROR=ON -DZD_FUZZ=ON -DZD_BUILD_TESTS=OFF -DZD_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  local secs="${ZD_FUZZ_SECONDS:-15}"
  # Each target runs on one processor: as many run side by side as there are
  # processors, each for its full time.
  local failed=0 running=0
  for f in "$dir"/bin/fuzz_*; do
    [ -x "$f" ] || continue
    if [ "$running" -ge "$jobs" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    fuzz_one "$dir" "$f" "$secs" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return "$failed"
}

as_calling_user "$@"

case "${1:-}" in
  run)
    # A desktop program run as root turns every fault in a path into a
    # fault of the system.
    if [ "$(id -u)" -eq 0 ]; then
      echo "tools/zd.sh run: start the program as an ordinary user, not as root" >&2
      exit 1
    fi
    install_packages
    # The programs, the engine, the OBS plug-in's zip and the resources:
    # not the tests. Warnings stay warnings for a user's compiler; said
    # outright, since a test run may have left them errors in the cache.
    configure_build_targets "$build" zd_program -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZD_WERROR=OFF
    exec "$build/bin/ZDHelper"
    ;;
  test)
    install_packages
    # The folder pictures of the engine and of the application: an include
    # that runs back up to a room above fails before anything is built.
    stage rooms python3 "$here/tools/roompicture.py"
    stage makefiles check_makefiles_build
    # CI's builds, the sanitizers' and the fuzzers' included, allow no
    # warning.
    stage build configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZD_WERROR=ON
    stage tests run_tests "$build"
    stage address-sanitizer run_address_sanitizer
    stage thread-sanitizer run_thread_sanitizer
    stage fuzzers run_fuzzers
    ;;
  *)
    echo "usage: $0 run | test" >&2
    exit 2
    ;;
esac
