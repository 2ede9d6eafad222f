#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Packages that are already installed are skipped; apt's lock is waited for
# rather than treated as a failure. Runs as root or through sudo.
set -euo pipefail

packages=(
  # build
  cmake ninja-build pkg-config ccache python3 g++ lld
  libgtest-dev libgmock-dev
  # libraries the runtime calls
  zlib1g-dev libpcre3-dev libjpeg62-turbo-dev
  libspeex-dev libspeexdsp-dev libmad0-dev
  libavcodec-dev libavutil-dev
  libsqlite3-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libsdl2-dev
  libv4l-dev  # the cameras (V4L2 through libv4l2's format conversion)
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libicu-dev libcurl4-openssl-dev libssl-dev libidn2-dev
  # tests only: the memory checker run over the bitmap decoders' corpus
  valgrind
  # tests only: regenerates the fixture fonts (tools/fontgen/)
  python3-fonttools
  # tests only: faces of Devanagari and Thai, the scripts DejaVu Sans lacks,
  # for the glyph renderer's alignment zones
  fonts-lohit-deva fonts-tlwg-loma-ttf
  # tests only: the RTMP server the chunk stream is checked against on
  # loopback, and the publisher that feeds it media (ffmpeg also encodes the
  # Sorenson clips the video tests decode)
  nginx libnginx-mod-rtmp ffmpeg
  # tests only: nginx's stream module ends TLS in front of the RTMP port
  # (RTMPS against the real server)
  libnginx-mod-stream
  sqlite3  # tests only: the command-line tool reads the files the SQL tests write
  # tests only: the location source is checked against gpsd replaying a log
  # the test writes (gpsfake)
  gpsd gpsd-clients python3-gps
  libxml2-dev  # tests and benchmarks: the text engine's XML dumps are read back with libxml2
  # tests and benchmarks: the ID3 tag reader is checked and measured against
  # libid3tag; tests only: the classic Sound loads MP3 files lame writes
  libid3tag0-dev lame
  # benchmarks only: measured against, never linked into the product
  libbenchmark-dev socat libgc-dev libabsl-dev nodejs node-css-tree node-sinon libpixman-1-dev libglu1-mesa-dev libharfbuzz-dev libglib2.0-dev libmagickcore-6.q16-dev libyuv-dev libvips-dev
  libpng-dev librtmp-dev libfftw3-dev libavformat-dev libpango1.0-dev libcairo2-dev libswscale-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "setup: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
apt_opts=(-o DPkg::Lock::Timeout=300 -o Acquire::Retries=3)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get "${apt_opts[@]}" update -q
"${sudo[@]}" apt-get "${apt_opts[@]}" install -y -q --no-install-recommends "${missing[@]}"
