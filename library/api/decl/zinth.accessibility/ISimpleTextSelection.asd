@init(classes)
script {
package zinth.accessibility {
    @index(112) @cinit(constants)
    public interface ISimpleTextSelection {
        @inum(55) function get selectionAnchorIndex():int;
        @inum(56) function get selectionActiveIndex():int;
    }
}
}
