@init(classes)
script {
package zinth.accessibility {
    @cinit(constants)
    public interface ISimpleTextSelection {
        @inum(55) function get selectionAnchorIndex():int;
        @inum(56) function get selectionActiveIndex():int;
    }
}
}
