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
fi
