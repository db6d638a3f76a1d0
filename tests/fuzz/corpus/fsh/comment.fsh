garbage(#
;;