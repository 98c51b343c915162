#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libboost-filesystem-dev libboost-date-time-dev
  libpoco-dev zlib1g-dev libminizip-dev libssl-dev
  libtiff-dev libjpeg-dev libpng-dev libdeflate-dev libopenjp2-7-dev libjbig2dec0-dev
  liblcms2-dev liblcms2-utils libgs-common libomp-14-dev
  libopenjp2-tools libjpeg-turbo-progs
  libagg-dev libpolyclipping-dev
  libfontconfig-dev libexpat1-dev libfreetype-dev libharfbuzz-dev libicu-dev fonts-liberation2 fonts-urw-base35 fonts-droid-fallback poppler-data
  qpdf poppler-utils mupdf-tools jbig2dec python3-pikepdf python3-ezdxf python3-pil
  poppler-data
  clang-14 libclang-rt-14-dev lld
  qtbase5-dev libqt5svg5-dev qttools5-dev
  xvfb xauth x11-apps imagemagick libxml2-utils xdotool openbox xclip
  fonts-open-sans fonts-roboto-unhinted fonts-dancingscript
  texlive-latex-base texlive-latex-recommended texlive-fonts-recommended lmodern fonts-dejavu-core
  fonts-lohit-deva fonts-tlwg-loma-ttf fonts-nanum
  libreoffice-calc-nogui
  libreoffice-writer-nogui
  libreoffice-impress-nogui
  libreoffice-draw-nogui
  openssl strace
  cups-daemon cups-client
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
