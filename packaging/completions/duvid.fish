# fish completion for duvid: its commands, their options and the values
# those take. packaging/check-completions keeps the lists equal to duvid's
# own help.

# The command so far: "dallas set" once both words are there.
function __duvid_command
    set -l words (commandline -opc)
    set -e words[1]
    set -l command
    set -l skip 0
    for w in $words
        if test $skip -eq 1
            set skip 0
            continue
        end
        switch $w
            case --port
                set skip 1
            case '-*'
            case '*'
                if test (count $command) -lt 2
                    set -a command $w
                end
        end
    end
    echo $command
end

function __duvid_is
    test (__duvid_command) = "$argv"
end

complete -c duvid -f
complete -c duvid -l json -d 'one JSON object on stdout'
complete -c duvid -l port -r -F -d 'the serial device to use in place of COM5'
complete -c duvid -l trace -d 'every byte on the line and every HID report, on stderr'
complete -c duvid -l quiet -d 'no progress line and no word on a long wait'
complete -c duvid -l help -s h -d 'the help'
complete -c duvid -l version -d 'the version'

complete -c duvid -n '__duvid_is ""' -a 'status doctor dallas msr drawer profile'
complete -c duvid -n '__duvid_is dallas' -a 'show set watch'
complete -c duvid -n '__duvid_is msr' -a 'show set defaults'
complete -c duvid -n '__duvid_is drawer' -a 'status open voltage'
complete -c duvid -n '__duvid_is profile' -a 'save apply'
complete -c duvid -n '__duvid_is drawer open' -a '1 2'
complete -c duvid -n '__duvid_is drawer voltage' -a '12 24'
complete -c duvid -n '__duvid_is profile save' -F
complete -c duvid -n '__duvid_is profile apply' -F

# dallas set
for o in enable removal checksum ascii
    complete -c duvid -n '__duvid_is dallas set' -l $o -x -a 'on off'
end
for o in prefix suffix removal-code
    complete -c duvid -n '__duvid_is dallas set' -l $o -x -a 'default'
end
# msr set
complete -c duvid -n '__duvid_is msr set' -l track-pair -x -a '1/2 2/3'
complete -c duvid -n '__duvid_is msr set' -l tracks -x -a '1,2,3 1,2 2,3 none'
complete -c duvid -n '__duvid_is msr set' -l cr-tracks -x -a '1,2,3 1,2 2,3 none'
for o in start-sentinel end-sentinel cr error-code
    complete -c duvid -n '__duvid_is msr set' -l $o -x -a 'on off'
end
for o in start1 end1 start2 end2 start3 end3 error-code-text
    complete -c duvid -n '__duvid_is msr set' -l $o -x
end
complete -c duvid -n '__duvid_is msr set; or __duvid_is profile apply' -l allow-no-tracks
# the writes
complete -c duvid -n '__duvid_is dallas set; or __duvid_is msr set; or __duvid_is msr defaults; or __duvid_is drawer voltage; or __duvid_is profile apply' -l no-verify
complete -c duvid -n '__duvid_is dallas set; or __duvid_is msr set; or __duvid_is profile apply' -l force
# profiles
complete -c duvid -n '__duvid_is profile save' -l sections -x -a 'dallas msr dallas,msr'
complete -c duvid -n '__duvid_is profile apply' -l dry-run
