# bash completion for duvid: its commands, their options and the values
# those take. packaging/check-completions keeps the lists equal to duvid's
# own help.

_duvid() {
  local cur prev words cword
  _init_completion || return

  local common="--json --port --trace --quiet --help --version"
  local -A options=(
    [status]=""
    [doctor]=""
    [dallas show]=""
    [dallas set]="--enable --prefix --suffix --removal --removal-code --checksum --ascii --no-verify --force"
    [dallas watch]=""
    [msr show]=""
    [msr set]="--track-pair --tracks --allow-no-tracks --start-sentinel --end-sentinel --start1 --end1 --start2 --end2 --start3 --end3 --cr --cr-tracks --error-code --error-code-text --no-verify --force"
    [msr defaults]="--no-verify"
    [drawer status]=""
    [drawer open]=""
    [drawer voltage]="--no-verify"
    [profile save]="--sections"
    [profile apply]="--dry-run --allow-no-tracks --no-verify --force"
  )

  # The values an option takes.
  case $prev in
    --port)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --enable | --removal | --checksum | --ascii | --start-sentinel | --end-sentinel | --cr | --error-code)
      COMPREPLY=($(compgen -W "on off" -- "$cur"))
      return ;;
    --prefix | --suffix | --removal-code)
      COMPREPLY=($(compgen -W "default" -- "$cur"))
      return ;;
    --track-pair)
      COMPREPLY=($(compgen -W "1/2 2/3" -- "$cur"))
      return ;;
    --tracks | --cr-tracks)
      COMPREPLY=($(compgen -W "1,2,3 1,2 2,3 1 2 3 none" -- "$cur"))
      return ;;
    --sections)
      COMPREPLY=($(compgen -W "dallas msr dallas,msr" -- "$cur"))
      return ;;
    --start1 | --start2 | --start3 | --end1 | --end2 | --end3 | --error-code-text)
      return ;;
  esac

  # The command so far: the words that are not options or their values.
  local command="" word i
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    case $word in
      --port) ((i++)) ;;
      -*) ;;
      *) if [[ -z $command ]]; then command=$word; elif [[ $command != *" "* ]]; then command="$command $word"; fi ;;
    esac
  done

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$common ${options[$command]}" -- "$cur"))
    return
  fi
  case $command in
    "") COMPREPLY=($(compgen -W "status doctor dallas msr drawer profile" -- "$cur")) ;;
    dallas) COMPREPLY=($(compgen -W "show set watch" -- "$cur")) ;;
    msr) COMPREPLY=($(compgen -W "show set defaults" -- "$cur")) ;;
    drawer) COMPREPLY=($(compgen -W "status open voltage" -- "$cur")) ;;
    profile) COMPREPLY=($(compgen -W "save apply" -- "$cur")) ;;
    "drawer open") COMPREPLY=($(compgen -W "1 2" -- "$cur")) ;;
    "drawer voltage") COMPREPLY=($(compgen -W "12 24" -- "$cur")) ;;
    "profile save" | "profile apply") COMPREPLY=($(compgen -f -- "$cur")) ;;
  esac
} && complete -F _duvid duvid
