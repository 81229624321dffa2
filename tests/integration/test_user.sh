# Sourced by the tests that run a host as an unprivileged user (xscreensaver and sway refuse root;
# xsecurelock runs its saver as the user who locks): a work folder any user can read with the
# program in it, and under root a user of the test's own. The caller defines skip.
#   test_user_start PROGRAM NAME RUNNER [FOLDER...]
# sets work, home ($work/home), $work/bin/Tetrabloom and the FOLDERs under $work; as root makes
# the user NAME$$ (user, made_user), gives it home and the FOLDERs, and sets as_user to the
# command prefix that runs as it (RUNNER runuser or setpriv); otherwise user is the caller and
# as_user empty. Skips (77) where the user cannot be made or cannot reach the program.
# test_user_end (from the caller's EXIT trap, after its own processes): the user's processes and
# the user go, then the work folder.
work=""
made_user=""
as_user=()

test_user_start() {
  local program=$1 name=$2 runner=$3 folder
  shift 3
  work=$(mktemp -d)
  chmod 755 "$work"
  home=$work/home
  mkdir -p "$home" "$work/bin"
  for folder in "$@"; do mkdir -p "$work/$folder"; done
  # The program as a host finds it: by name on PATH, in a folder any user can read.
  cp "$program" "$work/bin/Tetrabloom"
  chmod 755 "$work/bin" "$work/bin/Tetrabloom"
  if [ "$(id -u)" -ne 0 ]; then
    user=$(id -un)
    return
  fi
  user=$name$$
  useradd -M -d "$home" -s /bin/sh "$user" 2>/dev/null || skip "cannot make an unprivileged user"
  made_user=$user
  chown "$user" "$home"
  for folder in "$@"; do chown "$user" "$work/$folder"; done
  case "$runner" in
    runuser) as_user=(runuser -u "$user" --) ;;
    setpriv) as_user=(setpriv --reuid="$user" --regid="$user" --init-groups --) ;;
  esac
  "${as_user[@]}" test -x "$work/bin/Tetrabloom" || skip "$work is not reachable by $user"
}

test_user_end() {
  if [ -n "$made_user" ]; then
    # userdel refuses while a process of the user still runs (one only just killed, say).
    pkill -KILL -u "$made_user" 2>/dev/null || true
    for _ in $(seq 50); do userdel "$made_user" 2>/dev/null && break; sleep 0.1; done
  fi
  [ -n "$work" ] && rm -rf "$work"
}
