# A tablet at scale 2: the 480 x 320 stage is shown letterboxed on a
# 1024 x 768 point screen, two screen pixels to a point.
model=iPad
machine=iPad3,1
systemName=iPhone OS
systemVersion=5.1
idiom=pad
screenWidth=768
screenHeight=1024
scale=2
statusBarHeight=20
keyboardHeightPortrait=264
keyboardHeightLandscape=352
