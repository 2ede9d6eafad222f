# A phone of the platform's 3.5-inch family at scale 1: the 480 x 320 stage
# fills the screen in landscape, one stage pixel to one screen pixel.
model=iPhone
machine=iPhone2,1
systemName=iPhone OS
systemVersion=4.3
idiom=phone
screenWidth=320
screenHeight=480
scale=1
statusBarHeight=20
keyboardHeightPortrait=216
keyboardHeightLandscape=162
