# Sourced by the build scripts: the compiler cache settings. The cache may be
# empty (a fresh machine); builds then fill it.
if command -v ccache >/dev/null; then
  if [ -z "${CCACHE_DIR:-}" ]; then
    if [ -n "${HOME:-}" ] && mkdir -p "$HOME/.cache/ccache" 2>/dev/null && [ -w "$HOME/.cache/ccache" ]; then
      export CCACHE_DIR="$HOME/.cache/ccache"
    else
      export CCACHE_DIR="$root/.ccache"
    fi
  fi
  mkdir -p "$CCACHE_DIR"
  # Paths below the checkout hash alike wherever it lies.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  # The application's units use a precompiled Qt header, which ccache caches
  # only with these.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
fi
